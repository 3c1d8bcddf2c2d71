// Failures that the user must hear of are told in the window: what happened and where the file is.

#include "app/SettingInfo.h"
#include "app/SettingsFile.h"
#include "app/UnsavedAtEndNote.h"
#include "hosting/PluginManager.h"
#include "hosting/vst2/VSTPluginFormat.h"
#include "support/ScratchMount.h"
#include "support/TestPaths.h"
#include "support/TestRuntimeFolder.h"
#include "ui/main/AdvancedControlComponent.h"
#include "ui/main/LayoutLooks.h"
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
    std::unique_ptr<MainComponent> showMain(int width = 952, int height = 690)
    {
        auto main = makeMain(width, height);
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

// The project names an effect whose state cannot be read (fx_wildchunk hands it over at an address nothing is
// mapped at), with a state saved for it.
void seedUnreadableEffect(const TemporaryHome& home)
{
    juce::KnownPluginList shown;
    juce::OwnedArray<juce::PluginDescription> found;
    VSTPluginFormat().findAllTypesForFile(found, juce::String(TN_VST_FIXTURE_DIR) + "/fx_wildchunk.so");
    for (auto* description : found)
        shown.addType(*description);
    juce::PropertySet settings;
    settings.setValue("selectedplugins64", shown.createXml().get());
    settings.setValue("updatecheck", false);
    settings.setValue("project", "Default");
    SettingsFile(home.settingsFile()).write(settings);
}

const juce::String unreadableEffect = "TN Wild Chunk (VST)";
const juce::String effectsSavedState = juce::MemoryBlock("MINE", 4).toBase64Encoding();
const juce::String handedOver =
    "plug-in " + unreadableEffect +
    " handed over a state that could not be read, so the project keeps the plug-in's state as the project "
    "saved it last: what was changed inside the plug-in since then is ";

// A plug-in whose state could not be read is told when it happens, in the window at a Save, a change of
// plug-in and a host's save, on standard error at a quit and in the window at the next start, which loads the
// plug-in as usual: it crashed nothing. The project keeps the plug-in's state as it saved it last, until a
// change of plug-in stores the new choice's in its place: each way then says what is true of it.
TEST_F(UserNoticesTest, APluginsStateThatCouldNotBeReadIsToldWhenItHappensAndNeverAsACrash)
{
    for (const auto& flavour : {standaloneFlavour, pluginFlavour})
    {
        SCOPED_TRACE(flavour.name);
        const bool plugin = flavour.shell == TonverraInterface::Shell::plugin;
        currentLayoutId = flavour.layout;
        PanelServices::shownMessages().clear();
        fixture.reset();
        fixture = std::make_unique<ControllerFixture>(flavour.shell, 10, seedUnreadableEffect);
        controller().setProjectValue("effectplugin64", unreadableEffect);
        controller().setProjectValue("effectstatename64", "TN Wild Chunk");
        controller().setProjectValue("effectstate64", effectsSavedState);
        fixture->start(true);
        ASSERT_NE(controller().getHostedProcessor(false), nullptr);
        const auto photograph = [&](const char* what)
        {
            for (float scale : {1.0f, 2.0f})
                writeSnapshot(snapshot(window, scale), juce::String("-unreadable-state-") + flavour.name +
                                                           "-" + what + "-" + juce::String((int)scale) + "x");
        };
        const auto toldTimes = [](const juce::String& text)
        {
            int times = 0;
            for (const auto& message : PanelServices::shownMessages())
                times += message == "Error: " + text ? 1 : 0;
            return times;
        };
        const auto atOnce = "The " + handedOver + "not saved.";
        const auto save = [&]
        {
            if (plugin)
                controller().createHostState(); // as a host saves its song
            else
                controller().saveProject();
        };

        auto main = showMain(flavour.width, flavour.height);
        save();
        ASSERT_TRUE(pumpUntil([&] { return toldTimes(atOnce) == 1; }, 30000))
            << PanelServices::shownMessages().joinIntoString("\n");
        photograph(plugin ? "host-save" : "save");
        EXPECT_EQ(controller().getProjectValue("effectstate64", {}), effectsSavedState);

        if (!plugin)
        {
            // The quit: on standard error, and in the window at the next start.
            main.reset();
            StandardErrorCapture standardError;
            controller().shutdown();
            EXPECT_TRUE(standardError.take().contains("Tonverra: as the quit saved the project, the " +
                                                      handedOver + "lost."));
            fixture->controller.reset();
            PanelServices::shownMessages().clear();
            fixture->controller =
                std::make_unique<TonverraInterface>(10, "1.0.0", "Standalone", flavour.shell);
            fixture->start(true);
            ASSERT_NE(controller().getHostedProcessor(false), nullptr);
            EXPECT_EQ(controller().getProjectValue("effectstate64", {}), effectsSavedState);
            main = showMain(flavour.width, flavour.height);
            const auto atNextStart = "When Tonverra last ended, the " + handedOver + "lost.";
            ASSERT_TRUE(pumpUntil([&] { return toldTimes(atNextStart) == 1; }, 30000))
                << PanelServices::shownMessages().joinIntoString("\n");
            photograph("next-start");
            for (const auto& message : PanelServices::shownMessages())
                EXPECT_FALSE(message.contains("crashed")) << message;
        }

        // A change of plug-in: the one that goes hands its state over last, and the state the project held of
        // it goes once the new choice's is stored in its place.
        PanelServices::shownMessages().clear();
        auto& effects = *controller().getEffectManager();
        const auto changedAway = [&](bool held)
        {
            return "The plug-in " + unreadableEffect +
                   " handed over a state that could not be read as it made way for the new choice: what was "
                   "changed inside the plug-in " +
                   (held ? "since the project was last saved " : "") + "is lost.";
        };
        ASSERT_TRUE(effects.loadBuiltin(*effects.getBuiltins()[0]).isEmpty());
        EXPECT_TRUE(pumpUntil([&] { return toldTimes(changedAway(true)) == 1; }, 30000))
            << PanelServices::shownMessages().joinIntoString("\n");
        photograph("change");
        EXPECT_EQ(toldTimes(atOnce), 0);
        EXPECT_EQ(controller().getProjectValue("effectstate64", {}), effectsSavedState);
        save();
        EXPECT_NE(controller().getProjectValue("effectstate64", {}), effectsSavedState);

        // Chosen again, it has no state in the project, and every way says that: a save, a change and a quit.
        PanelServices::shownMessages().clear();
        ASSERT_TRUE(effects.loadPlugin(effects.getPluginList().getTypes()[0]).isEmpty());
        save();
        const auto noneHeld =
            "plug-in " + unreadableEffect +
            " handed over a state that could not be read, and the project holds no state of "
            "it: what was changed inside the plug-in is ";
        EXPECT_TRUE(pumpUntil([&] { return toldTimes("The " + noneHeld + "not saved.") == 1; }, 30000))
            << PanelServices::shownMessages().joinIntoString("\n");
        effects.unload();
        EXPECT_TRUE(pumpUntil([&] { return toldTimes(changedAway(false)) == 1; }, 30000))
            << PanelServices::shownMessages().joinIntoString("\n");
        for (const auto& message : PanelServices::shownMessages())
            EXPECT_FALSE(message.contains("keeps the plug-in's state")) << message;
        if (!plugin)
        {
            ASSERT_TRUE(effects.loadPlugin(effects.getPluginList().getTypes()[0]).isEmpty());
            main.reset();
            StandardErrorCapture standardError;
            controller().shutdown();
            const auto told = standardError.take();
            EXPECT_TRUE(told.contains("Tonverra: as the quit saved the project, the " + noneHeld + "lost."))
                << told;
            EXPECT_FALSE(told.contains("keeps the plug-in's state")) << told;
            EXPECT_EQ(UnsavedAtEndNote(fixture->home.quorvane()).take(),
                      juce::StringArray("When Tonverra last ended, the " + noneHeld + "lost."));
        }
        main.reset();
        fixture.reset();
    }
}

// The effect's state is readable at first (a 16-byte one): a change to none takes it into the project, and
// the effect chosen again opens with it; then its state can no longer be read. What the project holds is the
// state the change took, never written to its file then, and every way says so: a Save, then a change, or
// the quit and the next start. The run after that holds it as the quit saved it.
TEST_F(UserNoticesTest, AfterAChangeAwayAndBackAnUnreadableStateIsToldAsTheOneTheChangeTook)
{
    const struct
    {
        const Flavour& flavour;
        bool quits; // else the user changes the effect
    } cases[] = {{standaloneFlavour, false}, {standaloneFlavour, true}, {pluginFlavour, false}};
    for (const auto& c : cases)
    {
        const auto& flavour = c.flavour;
        SCOPED_TRACE(juce::String(flavour.name) + (c.quits ? ", quit" : ", change"));
        const bool plugin = flavour.shell == TonverraInterface::Shell::plugin;
        currentLayoutId = flavour.layout;
        PanelServices::shownMessages().clear();
        fixture.reset();
        ASSERT_EQ(setenv("TN_WILD_CHUNK_SIZE", "16", 1), 0);
        fixture = std::make_unique<ControllerFixture>(flavour.shell, 10, seedUnreadableEffect);
        controller().setProjectValue("effectplugin64", unreadableEffect);
        fixture->start(true);
        auto& effects = *controller().getEffectManager();
        ASSERT_NE(controller().getHostedProcessor(false), nullptr);
        const auto toldTimes = [](const juce::String& text)
        {
            int times = 0;
            for (const auto& message : PanelServices::shownMessages())
                times += message == "Error: " + text ? 1 : 0;
            return times;
        };
        const auto photograph = [&](const char* what)
        {
            for (float scale : {1.0f, 2.0f})
                writeSnapshot(snapshot(window, scale), juce::String("-state-the-change-took-") +
                                                           flavour.name + "-" + what + "-" +
                                                           juce::String((int)scale) + "x");
        };

        effects.unload();
        const auto tookAtChange = juce::MemoryBlock("WILD CHUNK STATE", 16).toBase64Encoding();
        ASSERT_EQ(controller().getProjectValue("effectstate64", {}), tookAtChange);
        ASSERT_TRUE(effects.loadPlugin(effects.getPluginList().getTypes()[0]).isEmpty());
        unsetenv("TN_WILD_CHUNK_SIZE"); // from now on at an address nothing is mapped at

        const auto tookAtChangeKept =
            "plug-in " + unreadableEffect +
            " handed over a state that could not be read, so the project keeps the plug-in's state as it "
            "took "
            "it when the plug-in last made way for another choice: what was changed inside the plug-in since "
            "then is ";
        auto main = showMain(flavour.width, flavour.height);
        if (plugin)
            controller().createHostState(); // as a host saves its song
        else
            controller().saveProject();
        EXPECT_TRUE(
            pumpUntil([&] { return toldTimes("The " + tookAtChangeKept + "not saved.") == 1; }, 30000))
            << PanelServices::shownMessages().joinIntoString("\n");
        photograph(plugin ? "host-save" : "save");
        EXPECT_EQ(controller().getProjectValue("effectstate64", {}), tookAtChange);

        if (!c.quits)
        {
            ASSERT_TRUE(effects.loadBuiltin(*effects.getBuiltins()[0]).isEmpty());
            EXPECT_TRUE(pumpUntil(
                [&]
                {
                    return toldTimes("The plug-in " + unreadableEffect +
                                     " handed over a state that could not be read as it made way for the new "
                                     "choice: what was changed inside the plug-in since it last made way for "
                                     "another choice is lost.") == 1;
                },
                30000))
                << PanelServices::shownMessages().joinIntoString("\n");
            photograph("change");
        }
        for (const auto& message : PanelServices::shownMessages())
            EXPECT_FALSE(message.contains("saved it last") || message.contains("last saved")) << message;

        if (c.quits)
        {
            main.reset();
            StandardErrorCapture standardError;
            controller().shutdown();
            const auto told = standardError.take();
            EXPECT_TRUE(
                told.contains("Tonverra: as the quit saved the project, the " + tookAtChangeKept + "lost."))
                << told;
            EXPECT_FALSE(told.contains("saved it last")) << told;
            fixture->controller.reset();
            PanelServices::shownMessages().clear();
            fixture->controller =
                std::make_unique<TonverraInterface>(10, "1.0.0", "Standalone", flavour.shell);
            fixture->start(true);
            EXPECT_EQ(controller().getProjectValue("effectstate64", {}), tookAtChange);
            main = showMain(flavour.width, flavour.height);
            EXPECT_TRUE(pumpUntil(
                [&] { return toldTimes("When Tonverra last ended, the " + tookAtChangeKept + "lost.") == 1; },
                30000))
                << PanelServices::shownMessages().joinIntoString("\n");
            photograph("next-start");

            // This run holds the state as the quit saved it.
            controller().saveProject();
            EXPECT_TRUE(pumpUntil([&] { return toldTimes("The " + handedOver + "not saved.") == 1; }, 30000))
                << PanelServices::shownMessages().joinIntoString("\n");
        }
        main.reset();
        fixture.reset();
    }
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
