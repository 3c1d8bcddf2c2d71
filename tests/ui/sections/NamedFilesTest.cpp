// The recognition set-ups and the projects that the sections create and rename become files: names are
// chosen so that nothing existing is overwritten, and names that would leave their folder are refused
// with an error.

#include "recognition/RecognitionPresetManager.h"
#include "ui/main/MainUiFixture.h"
#include "ui/sections/ProjectManagerComponent.h"
#include "ui/sections/RecognitionComponent.h"
#include "ui/toolkit/TNList.h"

// Fixture built on MainUiTest, with helpers that read the user set-up names, drive a rename
// through the section's own click and return-key handlers, and find the set-up folder under the
// temporary home.
class NamedFilesTest : public MainUiTest
{
protected:
    // getPresetNames fills built-in and user names into separate arrays; only the user names are
    // kept.
    juce::StringArray userPresets()
    {
        juce::StringArray builtIns, users;
        controller().getRecognitionPresetManager()->getPresetNames(builtIns, users);
        return users;
    }

    // Works like a user: the rename button is made visible first so that the click is handled even
    // where the section hides it. The ASSERT_TRUE only returns from this helper, so the calling
    // test goes on if the editor did not open.
    void rename(RecognitionComponent& section, const juce::String& name)
    {
        section.renameButton->setVisible(true);
        section.buttonClicked(section.renameButton.get());
        ASSERT_TRUE(section.isRenaming());
        section.nameEditor->setText(name);
        section.textEditorReturnKeyPressed(*section.nameEditor);
    }

    // Each set-up is kept here as "<name>.tnsetup", which the file checks below rely on.
    juce::File presetFolder() { return fixture->home.quorvane().getChildFile("TNRecognitionPresets"); }
};

// Three NEW clicks give numbers 1 to 3. After number 2 is deleted, the next NEW takes 2 rather
// than 4, so the smallest free number wins.
TEST_F(NamedFilesTest, NewSetupsTakeTheSmallestFreeNumberAndARenameKeepsTheSetup)
{
    start();
    RecognitionComponent section(nullptr, &controller());
    section.setSize(315, 300);
    for (int i = 0; i < 3; ++i)
        section.buttonClicked(section.newButton.get());
    EXPECT_EQ(userPresets(), juce::StringArray({"My Setup 1", "My Setup 2", "My Setup 3"}));
    EXPECT_TRUE(section.renameButton->isVisible()) << "a user set-up can be renamed";

    ASSERT_TRUE(controller().getRecognitionPresetManager()->deletePreset("My Setup 2"));
    section.buttonClicked(section.newButton.get());
    EXPECT_EQ(controller().getRecognitionPresetManager()->getCurrentName(), "My Setup 2");

    // Blanks around a new name are dropped; the old name's file goes.
    rename(section, "  Lead Tone  ");
    // A rename that succeeds closes the editor.
    EXPECT_FALSE(section.isRenaming());
    EXPECT_TRUE(userPresets().contains("Lead Tone"));
    EXPECT_FALSE(userPresets().contains("My Setup 2"));
    // The change is checked on disk as well as in the list: the trimmed name has a file and the
    // old file is gone, so the set-up is moved, not copied.
    EXPECT_TRUE(presetFolder().getChildFile("Lead Tone.tnsetup").existsAsFile());
    EXPECT_FALSE(presetFolder().getChildFile("My Setup 2.tnsetup").existsAsFile());
}

TEST_F(NamedFilesTest, ARenameOntoATakenOrUnsafeNameIsRefusedAndKeepsEverySetup)
{
    start();
    RecognitionComponent section(nullptr, &controller());
    section.setSize(315, 300);
    section.buttonClicked(section.newButton.get());
    section.buttonClicked(section.newButton.get()); // "My Setup 2" is current
    // Every refused attempt below must leave exactly this list of user names.
    const auto before = userPresets();

    // Cases: a name that matches a taken one after trimming, names holding a path separator or a
    // parent reference, a blank name, and names starting with "~" or ".".
    for (const juce::String name : {" My Setup 1 ", "../escaped", "sub/dir", "..", "   ", "~old", ".hidden"})
    {
        SCOPED_TRACE(name);
        // Cleared for each case so that the message count below belongs to this attempt alone.
        PanelServices::shownMessages().clear();
        rename(section, name);
        // Names that trim to nothing are checked only for the editor staying open; no message
        // count is asked of them.
        if (name.trim().isEmpty())
        {
            // An empty name abandons nothing: the editor stays for another try.
            EXPECT_TRUE(section.isRenaming());
        }
        else
        {
            EXPECT_TRUE(section.isRenaming()) << "the editor stays open for another name";
            // Exactly one message per refusal, so a doubled error would fail here.
            ASSERT_EQ(PanelServices::shownMessages().size(), 1);
            EXPECT_TRUE(PanelServices::shownMessages()[0].startsWith("Error: "));
        }
        // Cancel closes the editor, so that each case starts from the closed state.
        section.buttonClicked(section.cancelButton.get());
        EXPECT_EQ(userPresets(), before);
    }
    // These are the places a path-like name would have written to: one level above the folder, and
    // a subfolder.
    EXPECT_FALSE(fixture->home.quorvane().getChildFile("escaped.tnsetup").exists());
    EXPECT_FALSE(presetFolder().getChildFile("sub").exists());
}

// Fills every name from "My Setup 1" to "My Setup 1000" with a set-up marked by sensitivity 0.77,
// then clicks NEW. The click must create nothing and must leave number 1000 as stored.
TEST_F(NamedFilesTest, ANewSetupNeverReplacesAnExistingOne)
{
    start();
    auto& presets = *controller().getRecognitionPresetManager();
    RecognitionPreset taken = presets.getCurrentPreset();
    // Copied from the current set-up and marked as not built in, so that it counts among the user
    // set-ups.
    taken.builtIn = false;
    taken.sensitivity = 0.77f;
    for (int n = 1; n <= 1000; ++n)
    {
        taken.name = "My Setup " + juce::String(n);
        ASSERT_TRUE(presets.storePreset(taken, false));
    }
    RecognitionComponent section(nullptr, &controller());
    section.buttonClicked(section.newButton.get());
    RecognitionPreset last;
    ASSERT_TRUE(presets.findPreset("My Setup 1000", last));
    // A sensitivity of 0.77 shows that the last stored set-up was not replaced.
    EXPECT_FLOAT_EQ(last.sensitivity, 0.77f) << "all names taken: nothing is created";
    EXPECT_EQ(userPresets().size(), 1000);
}

// Projects are created in mixed case. The list must sort them without regard to case, with Default
// among them, and NEW then takes "My Project 3" because 1 and 2 are taken.
TEST_F(NamedFilesTest, ProjectsAreListedWithoutCaseAndNewOnesTakeAFreeName)
{
    start();
    auto& c = controller();
    for (const char* name : {"b", "A", "c", "My Project 1", "My Project 2"})
        ASSERT_TRUE(c.createProject(name, false));
    ProjectManagerComponent section(nullptr, &c);
    juce::StringArray shown;
    for (int i = 0; i < section.projectList->comboBox->getNumItems(); ++i)
        shown.add(section.projectList->comboBox->getItemText(i));
    // Ignoring case, "A" comes before "b" and "c", and "Default" falls between "c" and "My
    // Project".
    EXPECT_EQ(shown, juce::StringArray({"A", "b", "c", "Default", "My Project 1", "My Project 2"}));
    // Default is the current project after start, so the rename button is hidden.
    EXPECT_FALSE(section.renameButton->isVisible()) << "\"Default\" is neither renamed nor deleted";

    // NEW makes the new project current, the list follows it, and rename becomes available because
    // the project is no longer Default.
    section.buttonClicked(section.newButton.get());
    EXPECT_EQ(c.getCurrentProjectName(), "My Project 3");
    EXPECT_EQ(section.projectList->getText(), "My Project 3");
    EXPECT_TRUE(section.renameButton->isVisible());
}

// A plain file in place of the project folder makes creation fail whatever the permissions. Each
// failed NEW must add exactly one log line.
TEST_F(NamedFilesTest, NewInAFolderThatTakesNoProjectIsToldOnceAClick)
{
    start();
    auto& c = controller();
    // A file in the project folder's place: nothing can be written there, whoever runs the program.
    const auto folder = fixture->home.quorvane().getChildFile("TNProjects");
    ASSERT_TRUE(folder.deleteRecursively());
    ASSERT_TRUE(folder.replaceWithText("not a folder"));
    ProjectManagerComponent section(nullptr, &c);
    for (int click = 1; click <= 2; ++click)
    {
        section.buttonClicked(section.newButton.get());
        const auto lines = fixture->logLines();
        // Counted over the whole log, so the expected total is 1 after the first click and 2 after
        // the second. A doubled line per click would give 2, then 4.
        const auto told = std::count_if(lines.begin(), lines.end(),
                                        [](const juce::String& line) {
                                            return line.startsWith("A new project could not be created in ");
                                        });
        EXPECT_EQ(told, click) << "one line per click";
    }
    // Both failed clicks leave Default open.
    EXPECT_EQ(c.getCurrentProjectName(), "Default");
}

TEST_F(NamedFilesTest, AProjectRenameOntoAnUnsafeOrTakenNameIsRefused)
{
    start();
    auto& c = controller();
    // Live is created and opened, so the section's rename acts on Live and not on Default.
    ASSERT_TRUE(c.createProject("Live", false));
    ASSERT_TRUE(c.loadProject("Live", true));
    ProjectManagerComponent section(nullptr, &c);
    const auto folder = fixture->home.quorvane().getChildFile("TNProjects");

    // The refusal names the character and says why it cannot be in a name.
    struct Case
    {
        const char* name;
        const char* messageStart;
    };
    // Each case pairs a name with the start of its expected message. The Default case checks the
    // message for a taken name, not one for a forbidden character.
    for (const Case tc :
         {Case{"../outside",
               "Error: A project cannot be named \"../outside\": it holds \"/\", which separates "
               "folders."},
          Case{"Stage/Rig", "Error: A project cannot be named \"Stage/Rig\": it holds \"/\", which separates "
                            "folders."},
          Case{"~old",
               "Error: A project cannot be named \"~old\": it starts with \"~\", which stands for the "
               "home folder."},
          Case{".hidden",
               "Error: A project cannot be named \".hidden\": \".hidden\" starts with \".\", which "
               "hides it from every list."},
          Case{"Default", "Error: There is already a project named Default"}})
    {
        SCOPED_TRACE(tc.name);
        PanelServices::shownMessages().clear();
        // Unlike the set-up helper, this does not force the button visible.
        section.buttonClicked(section.renameButton.get());
        ASSERT_TRUE(section.isRenaming());
        section.nameEditor->setText(tc.name);
        section.textEditorReturnKeyPressed(*section.nameEditor);
        EXPECT_TRUE(section.isRenaming());
        ASSERT_EQ(PanelServices::shownMessages().size(), 1);
        // The full message is printed on failure, to show where it differs.
        EXPECT_TRUE(PanelServices::shownMessages()[0].startsWith(tc.messageStart))
            << PanelServices::shownMessages()[0];
        // Cancel after each refusal, and Live must still be current.
        section.buttonClicked(section.cancelButton.get());
        EXPECT_EQ(c.getCurrentProjectName(), "Live");
    }
    // Where the unsafe names could have landed: beside the project folder for "../outside", and in
    // the working directory for "~old".
    EXPECT_FALSE(folder.getSiblingFile("outside.tnproject").exists());
    EXPECT_FALSE(juce::File::getCurrentWorkingDirectory().getChildFile("~old.tnproject").exists());
    // Live's file is still in place under its own name.
    EXPECT_TRUE(folder.getChildFile("Live.tnproject").existsAsFile());
    EXPECT_TRUE(c.getProjectNames().contains("Live"));
}

TEST_F(NamedFilesTest, RenamingTheCurrentProjectKeepsItsUnsavedChangesOnScreen)
{
    start();
    auto& c = controller();
    ASSERT_TRUE(c.createProject("Live", false));
    ASSERT_TRUE(c.loadProject("Live", true));
    ProjectManagerComponent section(nullptr, &c);
    // Set after loading and never saved, so it exists only in memory.
    c.setPitchShift(-7); // not saved yet

    section.buttonClicked(section.renameButton.get());
    section.nameEditor->setText("Stage");
    section.textEditorReturnKeyPressed(*section.nameEditor);
    EXPECT_FALSE(section.isRenaming());
    EXPECT_EQ(c.getCurrentProjectName(), "Stage");
    EXPECT_EQ(section.projectList->getText(), "Stage");
    // Had the rename reloaded the project from disk, the saved pitch shift would have come back
    // here.
    EXPECT_EQ(c.getPitchShift(), -7) << "nothing jumps back to the last saved state";
    // Live is gone from the names, leaving only Default and Stage.
    EXPECT_EQ(c.getProjectNames(), juce::StringArray({"Default", "Stage"}));

    // Saving after the rename must not recreate a file under the old name.
    ASSERT_TRUE(c.saveProject());
    EXPECT_EQ(c.getProjectNames(), juce::StringArray({"Default", "Stage"})) << "the old name stays gone";
}

TEST_F(NamedFilesTest, ANewProjectStartsFromTheCurrentSettingsAsItsTooltipSays)
{
    start();
    auto& c = controller();
    ProjectManagerComponent section(nullptr, &c);
    EXPECT_EQ(section.newButton->getTooltip(), "Create a new project based upon the current settings.");
    // Settings are changed on Default before NEW, and the new project must start from them.
    c.setPitchShift(5);
    c.setPolyphony(1);

    section.buttonClicked(section.newButton.get());
    EXPECT_EQ(c.getCurrentProjectName(), "My Project 1");
    EXPECT_EQ(c.getPitchShift(), 5);
    EXPECT_EQ(c.getPolyphony(), 1);
    // Switching to each project in turn checks that the value survives loading, not only the state
    // held in memory right after NEW.
    ASSERT_TRUE(c.loadProject("Default", true));
    EXPECT_EQ(c.getPitchShift(), 5) << "the project it started from keeps its own settings";
    ASSERT_TRUE(c.loadProject("My Project 1", true));
    EXPECT_EQ(c.getPitchShift(), 5);
}

// A damaged Default at start is kept aside and a new Default opened; from then on a project that cannot be
// read never loops back into itself, DELETE and SAVE work, and each action tells at most one error.
TEST_F(NamedFilesTest, ADamagedDefaultIsKeptAsideAndTheSectionWorksOnAFreshOne)
{
    // 800 bytes from a fixed seed, so the damaged Default is the same on every run and can be
    // compared byte for byte further down.
    juce::MemoryBlock junk;
    juce::Random random(52);
    for (int i = 0; i < 800; ++i)
    {
        const auto byte = (juce::uint8)random.nextInt(256);
        junk.append(&byte, 1);
    }
    // Runs on the temporary home before the controller starts. It writes an unreadable Default, a
    // Broken project whose XML stops inside an attribute, and a valid Live with pitchshift 3.
    const auto seed = [&](const TemporaryHome& home)
    {
        const auto folder = home.quorvane().getChildFile("TNProjects");
        folder.createDirectory();
        folder.getChildFile("Default.tnproject").replaceWithData(junk.getData(), junk.getSize());
        folder.getChildFile("Broken.tnproject").replaceWithText("<PROJECT><VALUE name=");
        folder.getChildFile("Live.tnproject")
            .replaceWithText("<PROJECT><VALUE name=\"pitchshift\" val=\"3\"/></PROJECT>");
    };
    // A new fixture takes the place of the default one so that the seed is in place before start.
    fixture = std::make_unique<ControllerFixture>(TonverraInterface::Shell::standalone, 10, seed);
    fixture->start();
    auto& c = controller();
    const auto folder = fixture->home.quorvane().getChildFile("TNProjects");

    // Start reports exactly one notice, which names the path the damaged file was moved to.
    const auto notices = c.takeUserNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].text.contains(
        "kept as " + folder.getChildFile("Default.tnproject.unreadable").getFullPathName()))
        << notices[0].text;
    juce::MemoryBlock kept;
    ASSERT_TRUE(folder.getChildFile("Default.tnproject.unreadable").loadFileAsData(kept));
    // The kept file holds the original bytes, so moving it aside lost nothing.
    EXPECT_EQ(kept, junk);
    EXPECT_EQ(c.getCurrentProjectName(), "Default");

    // On a window's content, where its message dialogs show.
    juce::Component window, content;
    window.setSize(960, 690);
    content.setBounds(window.getLocalBounds());
    window.addAndMakeVisible(content);
    ProjectManagerComponent section(nullptr, &c);
    content.addAndMakeVisible(section);
    section.setSize(600, 30);
    section.layoutSection(300, 400);
    EXPECT_EQ(section.projectList->getText(), "Default");
    // Default is open, so delete and rename stay hidden.
    EXPECT_FALSE(section.deleteButton->isVisible());
    EXPECT_FALSE(section.renameButton->isVisible());
    for (const float scale : {1.0f, 2.0f})
        writeSnapshot(snapshot(section, scale), "-" + juce::String((int)scale) + "x");

    // Choosing a project that cannot be read: one error, and the list shows what is open.
    PanelServices::shownMessages().clear();
    // This change is made before Broken is chosen. After the save and the delete further down,
    // Default must still read -4.
    c.setPitchShift(-4);
    // Looks up an item's index by its text and returns -1 if it is absent. The list is read again
    // on each call, because items change after a delete or a create.
    const auto indexOf = [&](const juce::String& name)
    {
        for (int i = 0; i < section.projectList->comboBox->getNumItems(); ++i)
            if (section.projectList->comboBox->getItemText(i) == name)
                return i;
        return -1;
    };
    // Selecting with notification runs the same load path as a user's choice.
    section.projectList->setSelectedItemIndex(indexOf("Broken"), true);
    // The file, and what the reader found wrong in it.
    const auto brokenText = "Error: Project Broken could not be loaded: " +
                            folder.getChildFile("Broken.tnproject").getFullPathName() +
                            " could not be read: unclosed token at line 1.";
    // Only this one message appears, and Default stays both open and shown.
    EXPECT_EQ(PanelServices::shownMessages(), juce::StringArray({brokenText}));
    EXPECT_EQ(c.getCurrentProjectName(), "Default");
    EXPECT_EQ(section.projectList->getText(), "Default");
    for (const float scale : {1.0f, 2.0f})
        writeSnapshot(snapshot(window, scale), "-loaderror-" + juce::String((int)scale) + "x");

    // SAVE saves, and DELETE of another project comes back to Default.
    section.buttonClicked(section.saveButton.get());
    // SAVE writes Default, whose file now holds the pitch shift.
    EXPECT_TRUE(folder.getChildFile("Default.tnproject").loadFileAsString().contains("pitchshift"));
    // Choosing Live loads it, which makes delete visible.
    section.projectList->setSelectedItemIndex(indexOf("Live"), true);
    ASSERT_EQ(c.getCurrentProjectName(), "Live");
    EXPECT_TRUE(section.deleteButton->isVisible());
    PanelServices::shownMessages().clear();
    section.buttonClicked(section.deleteButton.get());
    ASSERT_EQ(PanelServices::shownMessages().size(), 1);
    EXPECT_EQ(PanelServices::shownMessages()[0], "Delete project: Are you sure you want to delete Live?");
    bool close = true;
    // Answers the confirmation dialog. No further message follows, Live's file is removed, and
    // Default opens again with the -4 saved earlier.
    section.dialogButtonClicked(0, 0, close);
    EXPECT_EQ(PanelServices::shownMessages().size(), 1);
    EXPECT_FALSE(folder.getChildFile("Live.tnproject").exists());
    EXPECT_EQ(c.getCurrentProjectName(), "Default");
    EXPECT_EQ(section.projectList->getText(), "Default");
    EXPECT_EQ(c.getPitchShift(), -4);

    // The open project's file replaced by a folder, so that it cannot be saved: the list still shows
    // it, and a failed choice neither falls back to loading the first project of the list nor loops.
    ASSERT_TRUE(c.createProject("Gone", false));
    // Gone was created through the controller, so the list is refreshed for it to appear.
    section.refreshList();
    section.projectList->setSelectedItemIndex(indexOf("Gone"), true);
    ASSERT_EQ(c.getCurrentProjectName(), "Gone");
    // Gone's file is replaced by a folder of the same name, so saving it before the next switch
    // fails.
    ASSERT_TRUE(folder.getChildFile("Gone.tnproject").deleteFile());
    ASSERT_TRUE(folder.getChildFile("Gone.tnproject").createDirectory());
    PanelServices::shownMessages().clear();
    section.projectList->setSelectedItemIndex(indexOf("Broken"), true);
    // Choosing Broken again gives the same single load error. Gone stays open and shown, and no
    // other project is loaded in its place.
    EXPECT_EQ(PanelServices::shownMessages(), juce::StringArray({brokenText}));
    EXPECT_EQ(c.getCurrentProjectName(), "Gone");
    EXPECT_EQ(section.projectList->getText(), "Gone");
    // The failed save is reported once, as a user notice rather than a shown message.
    const auto saveNotices = c.takeUserNotices();
    ASSERT_EQ(saveNotices.size(), 1u) << "the save before the switch, told once";
    EXPECT_TRUE(saveNotices[0].text.startsWith("Project Gone could not be saved")) << saveNotices[0].text;
}
