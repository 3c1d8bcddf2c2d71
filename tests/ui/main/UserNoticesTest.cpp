// Failures that the user must hear of are told in the window: what happened and where the file is.

#include "app/SettingInfo.h"
#include "app/UnsavedAtEndNote.h"
#include "support/ScratchMount.h"
#include "support/TestRuntimeFolder.h"
#include "ui/main/AdvancedControlComponent.h"
#include "ui/main/MainUiFixture.h"
#include "ui/sections/ProjectManagerComponent.h"

namespace
{
const char* const unreadable = "<PROPERTIES><VALUE name=";

// The settings name the project "Gig", whose file cannot be read.
void seedUnreadableProject(const TemporaryHome& home)
{
    home.settingsFile().replaceWithText(
        "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"project\" val=\"Gig\"/></PROPERTIES>");
    const auto project = home.quorvane().getChildFile("TNProjects/Gig.tnproject");
    project.create();
    project.replaceWithText("<PROJECT><VALUE name=");
}

class UserNoticesTest : public MainUiTest
{
protected:
    // The main component inside a window-like parent, as both shells hold it.
    std::unique_ptr<MainComponent> showMain()
    {
        auto main = makeMain();
        window.setSize(main->getWidth(), main->getHeight());
        window.addAndMakeVisible(main.get());
        return main;
    }

    juce::String messageContaining(const juce::String& part)
    {
        for (const auto& message : PanelServices::shownMessages())
            if (message.contains(part))
                return message;
        return {};
    }

    // Makes the file a folder with something in it, so that nothing can be written in its place.
    static void blockFile(const juce::File& file)
    {
        file.deleteFile();
        file.getChildFile("blocked").create();
    }

    juce::Component window;
    // What a run keeps in the runtime folder (a note its end could not put into a user folder that takes no
    // file) goes with the test; it outlives the controller, which the fixture's end takes down.
    TestRuntimeFolder runtime;
};

TEST_F(UserNoticesTest, AnUnreadableSettingsFileIsToldWithWhereTheOldFileWasKept)
{
    fixture = std::make_unique<ControllerFixture>(TonverraInterface::Shell::standalone, 10,
                                                  [](const TemporaryHome& home)
                                                  { home.settingsFile().replaceWithText(unreadable); });
    fixture->start(false);
    const auto aside = fixture->home.settingsFile().getSiblingFile("Tonverra.settings.unreadable");
    ASSERT_TRUE(aside.existsAsFile());

    auto main = showMain(); // behind the agreement page, which the lost settings bring back
    pumpFor(100);
    const auto told = messageContaining(aside.getFullPathName());
    EXPECT_TRUE(told.startsWith("Error: ")) << PanelServices::shownMessages().joinIntoString("\n");
    EXPECT_TRUE(told.contains("could not be read")) << told;

    // Told once.
    controller().acceptLicenceAgreement();
    main->continueStartup();
    pumpFor(100);
    int times = 0;
    for (const auto& message : PanelServices::shownMessages())
        times += message.contains(aside.getFullPathName()) ? 1 : 0;
    EXPECT_EQ(times, 1);
}

TEST_F(UserNoticesTest, AProjectThatCannotBeOpenedAtStartIsToldNamingIt)
{
    fixture =
        std::make_unique<ControllerFixture>(TonverraInterface::Shell::standalone, 10, seedUnreadableProject);
    fixture->start();
    const auto project = fixture->home.quorvane().getChildFile("TNProjects/Gig.tnproject");
    EXPECT_EQ(controller().getCurrentProjectName(), "Default");

    auto main = showMain();
    pumpFor(100);
    const auto told = messageContaining("The project Gig could not be opened");
    EXPECT_TRUE(told.startsWith("Error: ")) << PanelServices::shownMessages().joinIntoString("\n");
    EXPECT_TRUE(told.contains(project.getFullPathName())) << told;
    EXPECT_TRUE(told.contains("The project Default was opened instead")) << told;
    // In the log too, though it was told before the log was open.
    EXPECT_TRUE(fixture->logLines().joinIntoString("\n").contains(
        told.fromFirstOccurrenceOf("Error: ", false, false)))
        << fixture->logLines().joinIntoString("\n");
}

TEST_F(UserNoticesTest, SavesThatFailAreToldWithWhereTheLastSavedFileIs)
{
    auto& c = start();
    auto main = showMain();
    main->showPageMode(MainComponent::advancedMode);
    auto* page = dynamic_cast<AdvancedControlComponent*>(main->getCurrentPage());
    ASSERT_NE(page, nullptr);
    const auto folder = fixture->home.quorvane();

    // The project section's Save.
    const auto project = folder.getChildFile("TNProjects/Default.tnproject");
    blockFile(project);
    page->projectSection->saveButton->triggerClick();
    pumpUntil([&] { return messageContaining("could not be saved").isNotEmpty(); }, 2000);
    auto told = messageContaining("Project Default could not be saved");
    EXPECT_TRUE(told.startsWith("Error: ")) << PanelServices::shownMessages().joinIntoString("\n");
    EXPECT_TRUE(told.contains(project.getFullPathName())) << told;

    // A recognition set-up changed through its setting code.
    PanelServices::shownMessages().clear();
    const auto setup = folder.getChildFile("TNRecognitionPresets/Electric Guitar, Default.tnsetup");
    blockFile(setup);
    c.applyNormalisedValue(SettingInfo::sensitivity, 0.61f, -1);
    pumpUntil([&] { return messageContaining("could not be saved").isNotEmpty(); }, 2000);
    told = messageContaining("Electric Guitar, Default");
    EXPECT_TRUE(told.startsWith("Error: ")) << PanelServices::shownMessages().joinIntoString("\n");
    EXPECT_TRUE(told.contains(setup.getFullPathName() + " (a folder has that name)")) << told;
}

// A user folder that takes no file is told as the window shows, with why, before the user changes anything
// that the run could not keep: here the folder is read-only or, where the test may not mount, a file
// stands where a folder of its path should be.
TEST_F(UserNoticesTest, AUserFolderThatTakesNoFileIsToldAsTheWindowShows)
{
    std::unique_ptr<ScratchMount> readOnly;
    fixture = std::make_unique<ControllerFixture>(
        TonverraInterface::Shell::standalone, 10,
        [&readOnly](const TemporaryHome& home)
        {
            // A user of the program before: the project is there, so only the folder's notice shows.
            const auto project = home.quorvane().getChildFile("TNProjects/Default.tnproject");
            project.getParentDirectory().createDirectory();
            project.replaceWithText("<PROJECT/>");
            readOnly = std::make_unique<ScratchMount>(home.quorvane(), ScratchMount::Kind::readOnly);
            if (readOnly->isMounted())
                return;
            readOnly.reset();
            home.quorvane().getParentDirectory().deleteRecursively();
            home.quorvane().getParentDirectory().replaceWithText("not a folder");
        });
    fixture->start();
    const juce::String reason =
        readOnly != nullptr ? "the folder is read-only" : "a file stands where a folder should be";

    auto main = showMain();
    pumpFor(100);
    const auto told = messageContaining("cannot write to");
    EXPECT_TRUE(told.startsWith("Error: Tonverra cannot write to " +
                                fixture->home.quorvane().getFullPathName() + " (" + reason +
                                "), so the changes you make will not be kept"))
        << PanelServices::shownMessages().joinIntoString("\n");
    for (float scale : {1.0f, 2.0f})
        writeSnapshot(snapshot(*main, scale), scale > 1.0f ? "-2x" : "-1x");
    main.reset();
    const UnsavedAtEndNote note(fixture->home.quorvane());
    fixture.reset();
    // What the end could not keep in the user folder is noted in the test's own runtime folder.
    EXPECT_TRUE(note.inRuntimeFolder().existsAsFile()) << note.inRuntimeFolder().getFullPathName();
    EXPECT_TRUE(note.inRuntimeFolder().isAChildOf(runtime.folder))
        << note.inRuntimeFolder().getFullPathName();
}
} // namespace

namespace
{
TEST_F(UserNoticesTest, Snapshot)
{
    for (auto shell : {TonverraInterface::Shell::standalone, TonverraInterface::Shell::plugin})
    {
        const juce::String flavour = shell == TonverraInterface::Shell::plugin ? "-plugin" : "-standalone";
        fixture = std::make_unique<ControllerFixture>(
            shell, 10, [](const TemporaryHome& home) { home.settingsFile().replaceWithText(unreadable); });
        fixture->start(false);
        auto main = showMain();
        pumpFor(100);
        for (float scale : {1.0f, 2.0f})
            writeSnapshot(snapshot(*main, scale), flavour + (scale > 1.0f ? "-2x" : "-1x"));
        main.reset();
        fixture.reset();
    }

    // Only the program has projects.
    fixture =
        std::make_unique<ControllerFixture>(TonverraInterface::Shell::standalone, 10, seedUnreadableProject);
    fixture->start();
    auto main = showMain();
    pumpFor(100);
    for (float scale : {1.0f, 2.0f})
        writeSnapshot(snapshot(*main, scale),
                      juce::String("-project-standalone") + (scale > 1.0f ? "-2x" : "-1x"));
}
} // namespace
