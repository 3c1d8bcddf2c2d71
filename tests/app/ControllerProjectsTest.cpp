/*
 * Tests project storage in the standalone controller: each project is an XML file
 * "<name>.tnproject" in the TNProjects folder, holding VALUE elements with name and val
 * attributes. The tests cover first start, round trips, files that are unreadable or crafted to
 * nest deeply, Notewright script slots limited to the user's Notewright folder, name rules, and
 * creating, renaming and deleting projects. They also cover save failures, falling back to Default
 * at start, the plugin shell, and saving at shutdown. Many tests compare a snapshot of every file
 * below the home folder, taken before and after a call, to prove that a refused call wrote
 * nothing.
 */
#include "ControllerTestSupport.h"
#include "support/CraftedXml.h"
#include "support/NotewrightStateText.h"

#include <gtest/gtest.h>

namespace
{
struct Projects : ::testing::Test
{
    // fileOf adds the .tnproject extension to a name within this folder.
    juce::File folder() const { return f.home.quorvane().getChildFile("TNProjects"); }
    juce::File fileOf(const juce::String& name) const { return folder().getChildFile(name + ".tnproject"); }

    // Every file below the home folder with its content.
    std::map<juce::String, juce::String> snapshot() const
    {
        std::map<juce::String, juce::String> files;
        for (const auto& file : f.home.folder.findChildFiles(juce::File::findFiles, true, "*"))
            if (!file.getFileName().endsWith(".txt")) // the log grows
                files[file.getFullPathName()] = file.loadFileAsString();
        // Keys are full paths, so comparing two snapshots checks both which files exist and what
        // they contain.
        return files;
    }

    ControllerFixture f;
};

TEST_F(Projects, FirstStartWritesAnEmptyDefaultProjectAndLoadsIt)
{
    // Building the controller is enough to create and load Default; start has not been called.
    EXPECT_EQ(f.controller->getCurrentProjectName(), "Default");
    const auto document = juce::parseXML(fileOf("Default"));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->getTagName(), "PROJECT");
    EXPECT_EQ(document->getNumChildElements(), 0);
    // The file begins with an XML declaration that names UTF-8.
    EXPECT_TRUE(
        fileOf("Default").loadFileAsString().startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
}

TEST_F(Projects, RoundTripThroughAFileKeepsEveryValue)
{
    f.start();
    f.controller->setPitchShift(-5);
    // The framework writes control characters and U+FFFF as references that XML leaves out.
    const juce::String special = juce::String(juce::CharPointer_UTF8("Gr\xc3\xbc\xc3\x9f"
                                                                     "e & <more>\x01\x1f\xef\xbf\xbf"));
    // The text mixes non-ASCII letters, XML-special characters and control characters, and must
    // come back unchanged.
    f.controller->setProjectValue("visualisation", special);
    // Live is made from the current values (-5 and the special text), while Default stays current.
    ASSERT_TRUE(f.controller->createProject("Live", true));
    // This change goes to Default, which is saved when Live is loaded.
    f.controller->setPitchShift(3);
    ASSERT_TRUE(f.controller->loadProject("Live", true));

    EXPECT_EQ(f.controller->getCurrentProjectName(), "Live");
    EXPECT_EQ(f.controller->getGlobalSettings().getValue("project"), "Live");
    EXPECT_EQ(f.controller->getPitchShift(), -5);
    EXPECT_EQ(f.controller->getProjectValue("visualisation", {}), special);
    // The project left was saved first.
    ASSERT_TRUE(f.controller->loadProject("Default", false));
    EXPECT_EQ(f.controller->getPitchShift(), 3);
    // An empty Notewright slot is stored as the empty text.
    const auto saved = juce::parseXML(fileOf("Live"));
    ASSERT_NE(saved, nullptr);
    bool slotStored = false;
    for (auto* e : saved->getChildIterator())
        if (e->getStringAttribute("name") == "midiprocessor1")
            slotStored = e->getStringAttribute("val").isEmpty() && e->hasAttribute("val");
    EXPECT_TRUE(slotStored);
}

TEST_F(Projects, LoadingTheCurrentProjectChangesNothing)
{
    f.start();
    f.controller->setPitchShift(7);
    const auto before = snapshot();
    // Loading the current project returns true, but it neither reloads the values (7 stays) nor
    // writes any file.
    EXPECT_TRUE(f.controller->loadProject("Default", true));
    EXPECT_EQ(f.controller->getPitchShift(), 7);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Projects, AnyRootNameLoadsAndOnlyCompleteValueElementsCount)
{
    // The root name is ignored. A lowercase value element with NAME/VAL counts, an element without
    // val does not, and an element of another tag does not, which leaves two values.
    fileOf("Other").replaceWithText("<SOMETHING><VALUE name=\"polyphony\" val=\"1\"/><VALUE "
                                    "name=\"nameonly\"/>"
                                    "<value NAME=\"pitchshift\" VAL=\"4\"/><OTHER name=\"x\" "
                                    "val=\"y\"/></SOMETHING>");
    ASSERT_TRUE(f.controller->loadProject("Other", false));
    const auto& values = f.controller->getProjectSettings().getAllProperties();
    EXPECT_EQ(values.size(), 2);
    EXPECT_EQ(values["polyphony"], "1");
    EXPECT_EQ(values["pitchshift"], "4");
}

TEST_F(Projects, AFileThatIsNotXmlChangesNothing)
{
    f.start();
    f.controller->setPitchShift(2);
    fileOf("Broken").replaceWithText("this is <not xml");
    // The framework's parser would never return from this one.
    fileOf("Instruction").replaceWithText("<PROJECT><VALUE name=\"polyphony\" val=\"1\"/><?x?>t</PROJECT>");
    const auto before = snapshot();
    EXPECT_FALSE(f.controller->loadProject("Broken", true));
    EXPECT_FALSE(f.controller->loadProject("Instruction", true));
    // A missing file fails just like one that cannot be parsed.
    EXPECT_FALSE(f.controller->loadProject("Missing", true));
    EXPECT_EQ(f.controller->getCurrentProjectName(), "Default");
    EXPECT_EQ(f.controller->getPitchShift(), 2);
    EXPECT_EQ(snapshot(), before); // the current project was not saved either
}

// Nesting hidden in comments or quotes from any reader but a conformant one never reaches the framework's
// parser, which would recurse through it past the stack's end.
TEST_F(Projects, AFileOfCraftedNestingIsRefusedWithOneErrorLineAndChangesNothing)
{
    f.start();
    f.controller->setPitchShift(2);
    juce::StringArray names;
    // Each trick is tried at each depth, and each combination gets its own file named after the
    // trick and the depth.
    for (const auto& crafted : craftedNestings)
        for (const int depth : craftedDepths)
        {
            names.add(juce::String(crafted.trick) + " " + juce::String(depth));
            fileOf(names[names.size() - 1])
                .replaceWithText("<PROJECT><VALUE name=\"pitchshift\" val=\"4\"/>" + crafted.make(depth) +
                                 "</PROJECT>");
        }
    const auto before = snapshot();
    for (const auto& name : names)
    {
        const int linesBefore = f.logLines().size();
        EXPECT_FALSE(f.controller->loadProject(name, true)) << name;
        const auto lines = f.logLines();
        // Each refusal adds exactly one log line.
        EXPECT_EQ(lines.size(), linesBefore + 1) << name;
        EXPECT_EQ(lines[lines.size() - 1], "Error: Project " + name + " could not be read");
    }
    EXPECT_EQ(f.controller->getCurrentProjectName(), "Default");
    EXPECT_EQ(f.controller->getPitchShift(), 2);
    EXPECT_EQ(snapshot(), before);
}

// A project names its Notewright scripts by full path: one outside the user's Notewright folder (here it
// would write a file) does not run and leaves its slot empty, one inside does.
TEST_F(Projects, AProjectRunsOnlyScriptsOfTheNotewrightFolder)
{
    f.start();
    const auto marker = f.home.folder.getChildFile("ran.txt");
    // The script would write the marker file if it ran; the project names it by full path in slot
    // midiprocessor1.
    const auto projectNaming = [&](const juce::String& name, const juce::File& script)
    {
        script.getParentDirectory().createDirectory();
        script.replaceWithText(scriptWritingTo(marker));
        fileOf(name).replaceWithText("<PROJECT><VALUE name=\"midiprocessor1\" val=\"" +
                                     notewrightStateNaming(script.getFullPathName()) + "\"/></PROJECT>");
    };
    const auto outside = f.home.folder.getChildFile("shared/Foreign.lua");
    projectNaming("Outside", outside);
    projectNaming("Inside", f.controller->getUserFolder("Notewright").getChildFile("Mine.lua"));

    ASSERT_TRUE(f.controller->loadProject("Outside", true));
    EXPECT_FALSE(marker.exists());
    // The outside script is refused exactly once, and the marker shows it never ran.
    int refusals = 0;
    for (const auto& line : f.logLines())
        refusals += line.startsWith("Error: Notewright script " + outside.getFullPathName()) ? 1 : 0;
    EXPECT_EQ(refusals, 1);

    ASSERT_TRUE(f.controller->loadProject("Inside", true));
    // The script inside the Notewright folder runs and writes "ran" into the marker.
    EXPECT_EQ(marker.loadFileAsString(), "ran");
}

// A slot whose script fails as the project loads, or lies outside the Notewright folder (a project made
// under another account), stays disabled and keeps its saved script and values through every save,
// until the script works again or the user chooses something else.
TEST_F(Projects, ASlotWhoseScriptFailsKeepsItsSavedStateUntilTheScriptWorks)
{
    f.start();
    const auto script = f.controller->getUserFolder("Notewright").getChildFile("Transpose.lua");
    const auto elsewhere = f.home.folder.getChildFile("old-home/Notewright/Transpose.lua");
    // Both copies get rootScript(true). The copy in the Notewright folder fails as it loads, while
    // the other is refused for its place, until the mend below replaces the content.
    for (const auto& file : {script, elsewhere})
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText(rootScript(true));
    }
    for (const auto& file : {elsewhere, script})
    {
        SCOPED_TRACE(file.getFullPathName());
        // The saved state names the script file, a parameter "root" and the value 4.0.
        const auto saved = notewrightStateNaming(file.getFullPathName(), "root", 4.0);
        fileOf("Live").replaceWithText("<PROJECT><VALUE name=\"midiprocessor1\" val=\"" + saved +
                                       "\"/></PROJECT>");
        ASSERT_TRUE(f.controller->loadProject("Live", true));
        // The slot stays empty, but the project value keeps the saved text exactly.
        EXPECT_EQ(f.controller->getMidiProcessor(1), nullptr);
        EXPECT_EQ(f.controller->getProjectValue("midiprocessor1", {}), saved);
        // Saved at a project switch, and by SAVE: the slot's state is still there.
        ASSERT_TRUE(f.controller->loadProject("Default", true));
        EXPECT_TRUE(fileOf("Live").loadFileAsString().contains(saved));
        ASSERT_TRUE(f.controller->loadProject("Live", true));
        ASSERT_TRUE(f.controller->saveProject());
        EXPECT_TRUE(fileOf("Live").loadFileAsString().contains(saved));
        ASSERT_TRUE(f.controller->loadProject("Default", true));
    }

    // Mended, the script comes back with its value.
    script.replaceWithText(rootScript(false));
    ASSERT_TRUE(f.controller->loadProject("Live", true));
    const auto processor = f.controller->getMidiProcessor(1);
    ASSERT_NE(processor, nullptr);
    // Parameter 0 gets back the saved 4.0.
    EXPECT_EQ(processor->getParameterValue(0), 4.0);
}

// A Default that cannot be read is kept aside and a new one started, so the program never works on a
// project without a name: what the user changes is saved, at exit too.
TEST(ProjectsAtStart, ADamagedDefaultIsKeptAsideAndTheNewOneSavesTheUsersChanges)
{
    // The seed runs before the controller is built and writes a Default that starts with a control
    // character and is cut off.
    const auto seed = [](const TemporaryHome& home)
    {
        const auto folder = home.quorvane().getChildFile("TNProjects");
        folder.createDirectory();
        folder.getChildFile("Default.tnproject").replaceWithText("\x01<PROJECT><VALUE name=\"pitchshift\"");
    };
    ControllerFixture f(TonverraInterface::Shell::standalone, 10, seed);
    const auto folder = f.home.quorvane().getChildFile("TNProjects");
    EXPECT_EQ(f.controller->getCurrentProjectName(), "Default");
    // The damaged file is moved aside under the .unreadable suffix, not overwritten.
    EXPECT_TRUE(folder.getChildFile("Default.tnproject.unreadable").existsAsFile());
    f.start();
    f.controller->setPitchShift(6);
    f.controller.reset(); // shuts down, saving

    // A new controller on the same home finds the fresh Default readable, so there are no notices.
    f.controller =
        std::make_unique<TonverraInterface>(10, "1.0.0", "Standalone", TonverraInterface::Shell::standalone);
    EXPECT_TRUE(f.controller->takeUserNotices().empty());
    f.start();
    EXPECT_EQ(f.controller->getCurrentProjectName(), "Default");
    // The change made before reset was saved at shutdown.
    EXPECT_EQ(f.controller->getPitchShift(), 6);
}

TEST_F(Projects, NamesAreSortedWithoutRegardToCase)
{
    for (const char* name : {"c", "B", "a"})
        ASSERT_TRUE(f.controller->createProject(name, false));
    // A hidden project file, a file with another extension and a folder with the project extension
    // are all left out of the list.
    folder().getChildFile(".hidden.tnproject").replaceWithText("<PROJECT/>");
    folder().getChildFile("notes.txt").replaceWithText("x");
    folder().getChildFile("sub.tnproject").createDirectory();
    EXPECT_EQ(f.controller->getProjectNames(), juce::StringArray({"a", "B", "c", "Default"}));
}

TEST_F(Projects, CreateOrRenameOntoAnExistingNameFailsAndTouchesNoFile)
{
    ASSERT_TRUE(f.controller->createProject("Live", false));
    // A value not yet saved, so a write by any of the failing calls below would show up in the
    // snapshot.
    f.controller->setProjectValue("pitchshift", 9);
    const auto before = snapshot();
    EXPECT_FALSE(f.controller->createProject("Live", true));
    EXPECT_FALSE(f.controller->renameProject("Default", "Live"));
    EXPECT_FALSE(f.controller->renameProject("Missing", "Other"));
    EXPECT_EQ(snapshot(), before);

    // A successful rename moves the file, leaving no copy under the old name.
    EXPECT_TRUE(f.controller->renameProject("Live", "Stage"));
    EXPECT_FALSE(fileOf("Live").exists());
    EXPECT_TRUE(fileOf("Stage").existsAsFile());
}

TEST_F(Projects, RenamingTheCurrentProjectMakesTheNewNameCurrentWithItsUnsavedChanges)
{
    f.start();
    ASSERT_TRUE(f.controller->createProject("Song", false));
    ASSERT_TRUE(f.controller->loadProject("Song", true));
    f.controller->setPitchShift(7); // not saved yet

    // Renaming the current project moves the current name and the global "project" setting to the
    // new name, and keeps the unsaved value.
    EXPECT_TRUE(f.controller->renameProject("Song", "Tune"));
    EXPECT_EQ(f.controller->getCurrentProjectName(), "Tune");
    EXPECT_EQ(f.controller->getGlobalSettings().getValue("project"), "Tune");
    EXPECT_EQ(f.controller->getPitchShift(), 7);
    // "Tune" is now the current project, so loading it reloads nothing and 7 stays.
    EXPECT_TRUE(f.controller->loadProject("Tune", true)) << "the project that is current";
    EXPECT_EQ(f.controller->getPitchShift(), 7);

    EXPECT_TRUE(f.controller->saveProject());
    EXPECT_FALSE(fileOf("Song").exists()) << "the old name is not written again";
    EXPECT_EQ(f.controller->getProjectNames(), juce::StringArray({"Default", "Tune"}));
    const auto saved = juce::parseXML(fileOf("Tune"));
    ASSERT_NE(saved, nullptr);
    juce::PropertySet values;
    // PropertySet reads the same VALUE layout the project file uses.
    values.restoreFromXml(*saved);
    EXPECT_EQ(values.getIntValue("pitchshift"), 7);

    // Another project than the current one only moves its file.
    EXPECT_TRUE(f.controller->renameProject("Default", "Basic"));
    EXPECT_EQ(f.controller->getCurrentProjectName(), "Tune");
}

TEST_F(Projects, DeletingTheCurrentProjectLoadsTheDefaultFirst)
{
    f.start();
    ASSERT_TRUE(f.controller->createProject("Live", false));
    ASSERT_TRUE(f.controller->loadProject("Live", true));
    f.controller->setPitchShift(11);
    // Default is loaded before Live's file goes. Live's unsaved 11 is lost, and Default's saved 0
    // comes back.
    EXPECT_TRUE(f.controller->deleteProject("Live"));
    EXPECT_EQ(f.controller->getCurrentProjectName(), "Default");
    EXPECT_FALSE(fileOf("Live").exists());
    EXPECT_EQ(f.controller->getPitchShift(), 0);
    // The file is already gone, so a second delete fails.
    EXPECT_FALSE(f.controller->deleteProject("Live"));

    // Deleting "Default" while it is current keeps it current; the next save
    // writes it again.
    EXPECT_TRUE(f.controller->deleteProject("Default"));
    EXPECT_EQ(f.controller->getCurrentProjectName(), "Default");
    EXPECT_TRUE(f.controller->saveProject());
    EXPECT_TRUE(fileOf("Default").existsAsFile());
}

// A save that fails says why: a folder standing where the project file should be is named as such, as
// at the start; a folder that takes no file keeps the general advice.
TEST_F(Projects, ASaveThatFailsSaysWhy)
{
    // Each case damages the disk in its own way and gives text the notice must contain and text it
    // must not.
    const struct
    {
        const char* what;
        std::function<void(const juce::File& projects, const juce::File& file)> damage;
        const char* told;
        const char* notTold;
    } cases[] = {
        {"a folder where the project file should be",
         [](const juce::File&, const juce::File& file)
         {
             file.deleteFile();
             file.getChildFile("kept").create();
         },
         "Default.tnproject is a folder, not a project file", "disk is not full"},
        {"a file where the project folder should be",
         [](const juce::File& projects, const juce::File&)
         {
             projects.deleteRecursively();
             projects.replaceWithText("in the way");
         },
         "Check that its folder can be written and the disk is not full", "is a folder"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Clears notices left from earlier steps, so only this save's notice is counted.
        f.controller->takeUserNotices();
        // A save that works first, so the failure that follows comes from the damage alone.
        ASSERT_TRUE(f.controller->saveProject());
        c.damage(folder(), fileOf("Default"));

        EXPECT_FALSE(f.controller->saveProject());
        const auto notices = f.controller->takeUserNotices();
        ASSERT_EQ(notices.size(), 1u);
        const auto& text = notices[0].text;
        EXPECT_TRUE(text.startsWith("Project Default could not be saved")) << text;
        EXPECT_TRUE(text.contains(fileOf("Default").getFullPathName())) << text;
        EXPECT_TRUE(text.contains(c.told)) << text;
        EXPECT_FALSE(text.contains(c.notTold)) << text;
        // Both calls are needed: the second case leaves a file where the folder was. The next
        // case's first save then has to create the folder again.
        folder().deleteRecursively();
        folder().deleteFile();
    }
}

TEST_F(Projects, NamesThatAreEmptyOrLeaveTheFolderAreRefused)
{
    ASSERT_TRUE(f.controller->createProject("Song", false));
    // Covers the empty name, parent paths, both kinds of separator, tilde names, an absolute path,
    // a blank name and a leading dot.
    const juce::String bad[] = {"",     "../escape", "a/b",      "a\\b", "..",     "sub/../../x",
                                "~old", "~",         "/tmp/abs", "   ",  ".hidden"};
    const auto before = snapshot();
    for (const auto& name : bad)
    {
        EXPECT_FALSE(TonverraInterface::isValidProjectName(name)) << name;
        EXPECT_FALSE(f.controller->createProject(name, true)) << name;
        EXPECT_FALSE(f.controller->loadProject(name, false)) << name;
        EXPECT_FALSE(f.controller->deleteProject(name)) << name;
        EXPECT_FALSE(f.controller->renameProject("Default", name)) << name;
        EXPECT_FALSE(f.controller->renameProject("Song", name)) << name;
    }
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(f.controller->getProjectNames(), juce::StringArray({"Default", "Song"}));
    // A tilde name must not resolve against the working directory, and an absolute name must not
    // be written outside the folder.
    EXPECT_FALSE(juce::File::getCurrentWorkingDirectory().getChildFile("~old.tnproject").exists());
    EXPECT_FALSE(juce::File("/tmp/abs.tnproject").exists());
    // Spaces and digits inside a name are accepted.
    EXPECT_TRUE(TonverraInterface::isValidProjectName("Live Set 2"));
}

TEST(ProjectsAtStart, AStoredProjectNameThatCannotLoadFallsBackToDefaultAndIsTold)
{
    struct Case
    {
        const char* stored;
        const char* content; // of its project file; null: no file; "/": a folder in its place
        const char* told;
        // stored is the name in the global settings, told is text the notice must contain, and
        // opened is the project current after start.
        const char* opened;
    };
    const Case cases[] = {
        {"Missing", nullptr, "Missing.tnproject is missing", "Default"},
        {"../../outside", nullptr, "its name cannot be a file of", "Default"},
        {"Stage", "/", "Stage.tnproject is a folder, not a project file", "Default"},
        // No new Default is tried in the folder's place, so nothing says that one could not be made.
        {"Default", "/", "Default.tnproject is a folder, not a project file", "Default"},
        {"Gig", "<PROJECT><VALUE name=", "Gig.tnproject could not be read", "Default"},
        {"Gig", "<!DOCTYPE x [<!ENTITY e \"e\">]><PROJECT/>", "Gig.tnproject could not be read", "Default"},
        // A Default that cannot be read is kept aside for a new one, so that SAVE has a project to save.
        {"Default", "not a project", "Default.tnproject could not be read", "Default"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored + juce::String(" ") + (c.content != nullptr ? c.content : "(no file)"));
        TemporaryHome home;
        // The settings file names the project to open at start.
        home.settingsFile().create();
        home.settingsFile().replaceWithText(juce::String("<?xml version=\"1.0\"?><PROPERTIES><VALUE "
                                                         "name=\"project\" val=\"") +
                                            c.stored + "\"/></PROPERTIES>");
        const auto file = home.quorvane().getChildFile(juce::String("TNProjects/") + c.stored + ".tnproject");
        const bool folder = c.content != nullptr && juce::String(c.content) == "/";
        if (folder)
            file.createDirectory();
        else if (c.content != nullptr)
        {
            file.create();
            file.replaceWithText(c.content);
        }
        // The controller is built here without the fixture, so the message manager is created
        // first.
        juce::MessageManager::getInstance();
        TonverraInterface controller(10, "1.0.0", "Standalone");
        EXPECT_EQ(controller.getCurrentProjectName(), c.opened);
        // The "../../outside" name must not lead to a file outside the projects folder.
        EXPECT_FALSE(home.folder.getChildFile("outside.tnproject").exists());

        // Told once, naming the project, what happened to it and what was opened instead.
        const auto notices = controller.takeUserNotices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].title, "Error");
        const auto& text = notices[0].text;
        EXPECT_TRUE(text.startsWith(juce::String("The project ") + c.stored + " could not be opened"))
            << text;
        EXPECT_TRUE(text.contains(c.told)) << text;
        const bool isDefault = juce::String(c.stored) == "Default";
        EXPECT_TRUE(text.contains(isDefault ? "A new, empty project Default was started"
                                            : "The project Default was opened instead"))
            << text;
        // A folder standing in Default's place is moved aside under the .unreadable suffix, and
        // the notice names where it went.
        if (folder && isDefault)
        {
            const auto aside = file.getSiblingFile(file.getFileName() + ".unreadable");
            EXPECT_TRUE(aside.isDirectory());
            EXPECT_TRUE(text.contains("The folder was kept as " + aside.getFullPathName())) << text;
        }
        if (c.content == nullptr || folder)
            continue;
        const auto aside = file.getSiblingFile(file.getFileName() + ".unreadable");
        // An unreadable project other than Default stays in place untouched; an unreadable Default
        // is moved aside with its content intact.
        EXPECT_EQ((isDefault ? aside : file).loadFileAsString(), c.content) << "the unreadable file is kept";
        if (isDefault)
        {
            EXPECT_TRUE(text.contains("kept as " + aside.getFullPathName())) << text;
        }
    }
}

TEST(ProjectsAtStart, ThePluginHasNoProjects)
{
    ControllerFixture f(TonverraInterface::Shell::plugin);
    // The plugin shell has no current project, and no projects folder appears even after start and
    // shutdown.
    EXPECT_EQ(f.controller->getCurrentProjectName(), "");
    EXPECT_FALSE(f.home.quorvane().getChildFile("TNProjects").exists());
    f.start();
    f.controller->shutdown();
    EXPECT_FALSE(f.home.quorvane().getChildFile("TNProjects").exists());
}

TEST(ProjectsAtShutdown, TheCurrentProjectIsSaved)
{
    ControllerFixture f;
    f.start();
    f.controller->setPitchShift(-3);
    f.controller->shutdown();
    const auto document = juce::parseXML(f.home.quorvane().getChildFile("TNProjects/Default.tnproject"));
    ASSERT_NE(document, nullptr);
    juce::PropertySet values;
    // Reads the VALUE elements directly, by their name and val attributes, rather than through the
    // controller.
    for (auto* e : document->getChildIterator())
        values.setValue(e->getStringAttribute("name"), e->getStringAttribute("val"));
    EXPECT_EQ(values.getValue("pitchshift"), "-3");
}
} // namespace
