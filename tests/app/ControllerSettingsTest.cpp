/*
 * Tests of how the controller keeps its global settings file and project values across
 * construction, start and shutdown. A ControllerFixture seeds the temporary home before the
 * controller is built, so the constructor reads what was seeded; start() then initialises the
 * controller, and shutdown() writes. The tests cover unknown keys kept through a round trip,
 * unreadable or deeply nested files moved aside and reported once, leftover temporary files
 * removed, and failed end-of-run saves reported on standard error and again once at the next
 * start. They also cover the licence agreement that gates the services and the project values
 * those services log when they start.
 */
#include "ControllerTestSupport.h"
#include "support/CraftedXml.h"

#include <gtest/gtest.h>

namespace
{
// Holds an unknown key with an escaped ampersand, a key with a capital letter, and a value stored
// as a child element rather than a val attribute; each must survive a start and stop.
const char* const seededSettings = R"(<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="zz-unknown" val="keep me &amp; this"/>
  <VALUE name="Windowx" val="5"/>
  <VALUE name="plugins64"><KNOWNPLUGINS><PLUGIN name="Kars"/></KNOWNPLUGINS></VALUE>
</PROPERTIES>
)";

// How many log lines name the file: a notice told once is logged once.
int linesNaming(const juce::StringArray& lines, const juce::File& file)
{
    // Matches the full path as a substring, so a line that names the file twice still counts once.
    int count = 0;
    for (const auto& line : lines)
        count += line.contains(file.getFullPathName()) ? 1 : 0;
    return count;
}

// Only direct VALUE children are searched, and names must match exactly; the first match is
// returned, or null when there is none.
const juce::XmlElement* findValue(const juce::XmlElement& root, const juce::String& name)
{
    for (auto* e : root.getChildWithTagNameIterator("VALUE"))
        if (e->getStringAttribute("name") == name)
            return e;
    return nullptr;
}

TEST(ControllerSettings, StartStopCycleKeepsUnknownKeysAndWritesThePropertiesLayout)
{
    {
        // seed runs before the controller is built, so the constructor reads this file.
        ControllerFixture f(TonverraInterface::Shell::standalone, 10,
                            [](const TemporaryHome& h) { h.settingsFile().replaceWithText(seededSettings); });
        const auto& home = f.home;
        auto& global = f.controller->getGlobalSettings();
        // The parser has turned &amp; back into &.
        EXPECT_EQ(global.getValue("zz-unknown"), "keep me & this");
        EXPECT_EQ(global.getValue("Windowx"), "5");
        EXPECT_FALSE(global.containsKey("windowx")); // keys compared exactly
        // plugins64 is kept as an XML element, not as text.
        ASSERT_NE(global.getXmlValue("plugins64"), nullptr);

        // The file must stay byte for byte the same while the controller runs; only shutdown
        // writes it.
        const auto seeded = home.settingsFile().loadFileAsString();
        f.start();
        EXPECT_EQ(home.settingsFile().loadFileAsString(), seeded); // nothing written while running
        f.controller->shutdown();

        const auto document = juce::parseXML(home.settingsFile());
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->getTagName(), "PROPERTIES");
        const auto* unknown = findValue(*document, "zz-unknown");
        ASSERT_NE(unknown, nullptr);
        EXPECT_EQ(unknown->getStringAttribute("val"), "keep me & this");
        ASSERT_NE(findValue(*document, "eula-standalone"), nullptr);
        EXPECT_EQ(findValue(*document, "eula-standalone")->getStringAttribute("val"), "1.0.0");
        const auto* plugins = findValue(*document, "plugins64");
        ASSERT_NE(plugins, nullptr);
        ASSERT_NE(plugins->getChildByName("KNOWNPLUGINS"), nullptr);
        // The XML value stays a child element, with no val attribute added.
        EXPECT_FALSE(plugins->hasAttribute("val"));

        // Log: the banner, then the welcome text and where everything lives.
        const auto lines = f.logLines();
        // The banner names the build's pointer width, 64 on a 64-bit build.
        const int welcome =
            lines.indexOf("Tonverra 1.0.0 - Standalone " + juce::String((int)sizeof(void*) * 8) + "-bit");
        ASSERT_GE(welcome, 0) << lines.joinIntoString("\n");
        EXPECT_TRUE(lines[0].startsWith("*****"));
        const auto folder = home.quorvane().getFullPathName();
        EXPECT_TRUE(lines[welcome + 1].startsWith("Log started: "));
        EXPECT_EQ(lines[welcome + 2], "Settings file: " + home.settingsFile().getFullPathName());
        EXPECT_EQ(lines[welcome + 3], "User Directory: " + folder);
        EXPECT_EQ(lines[welcome + 4], "Log file: " + home.logFile().getFullPathName());
        EXPECT_EQ(lines[welcome + 5], "Init Begin");
        EXPECT_TRUE(lines.contains("Init End"));
        EXPECT_EQ(lines[lines.size() - 1], "Exit End");
        // Destroys the controller after its shutdown; the file must still parse afterwards.
        f.controller.reset();
        EXPECT_NE(juce::parseXML(home.settingsFile()), nullptr); // the destructor wrote nothing broken
    }
}

TEST(ControllerSettings, UnreadableSettingsFileIsKeptAsideAndReported)
{
    // The attribute and the elements are left unclosed, so no parser can read this file.
    const juce::String garbage = "<PROPERTIES><VALUE name=\"project\" val=\"Live";
    ControllerFixture f(TonverraInterface::Shell::standalone, 10,
                        [&](const TemporaryHome& h) { h.settingsFile().replaceWithText(garbage); });
    const auto& home = f.home;
    // "Default" comes from the controller, since no value from the unreadable file is kept.
    EXPECT_EQ(f.controller->getGlobalSettings().getValue("project"),
              "Default"); // nothing of the unreadable file
    const auto aside = home.settingsFile().getSiblingFile("Tonverra.settings.unreadable");
    ASSERT_TRUE(aside.existsAsFile());
    EXPECT_EQ(aside.loadFileAsString(), garbage);

    f.start();
    f.controller->shutdown();
    // Construction, start and shutdown together log the aside file exactly once.
    EXPECT_EQ(linesNaming(f.logLines(), aside), 1);
    EXPECT_NE(juce::parseXML(home.settingsFile()), nullptr);
    // Shutdown wrote a new settings file but left the copy set aside untouched.
    EXPECT_EQ(aside.loadFileAsString(), garbage);
}

// Nesting hidden in comments or quotes from any reader but a conformant one: the file is kept aside like
// any unreadable one, before the framework's parser could recurse through it.
TEST(ControllerSettings, ASettingsFileOfCraftedNestingIsKeptAsideWithOneLine)
{
    // Every trick is tried at every depth, each with a fresh fixture. A readable project value
    // "Live" comes first, so reading "Default" afterwards shows the whole file was discarded, not
    // just its tail.
    for (const auto& crafted : craftedNestings)
        for (const int depth : craftedDepths)
        {
            const auto text =
                "<PROPERTIES><VALUE name=\"project\" val=\"Live\"/>" + crafted.make(depth) + "</PROPERTIES>";
            ControllerFixture f(TonverraInterface::Shell::standalone, 10,
                                [&](const TemporaryHome& h) { h.settingsFile().replaceWithText(text); });
            const auto what = juce::String(crafted.trick) + " at " + juce::String(depth);
            EXPECT_EQ(f.controller->getGlobalSettings().getValue("project"), "Default") << what;
            const auto aside = f.home.settingsFile().getSiblingFile("Tonverra.settings.unreadable");
            EXPECT_EQ(aside.loadFileAsString(), text) << what;

            // The fixture's destructor shuts this controller down at the end of each pass.
            f.start();
            const auto lines = f.logLines();
            EXPECT_EQ(linesNaming(lines, aside), 1) << what;
        }
}

TEST(ControllerSettings, ShutdownLeavesNoTemporaryFilesBeside)
{
    ControllerFixture f;
    f.start();
    f.controller->shutdown();
    // Not recursive: only files directly in the user folder are checked.
    for (const auto& file : f.home.quorvane().findChildFiles(juce::File::findFiles, false, "*"))
        EXPECT_FALSE(file.getFileName().endsWith(".tmp")) << file.getFullPathName();
}

// A run ended between writing a file and renaming it into place left its hidden temporary file; the next
// start removes it, in the user folder, the project folder and the script folders alike, and leaves every
// file of the user's that only looks like one.
TEST(ControllerSettings, AStartRemovesWhatAnUnfinishedWriteLeft)
{
    // Each name is a dot, the original file name, ".tonverra-write-", sixteen hex digits and
    // ".tmp".
    const char* stale[] = {".Tonverra.settings.tonverra-write-5d41402abc4b2a76.tmp",
                           "TNProjects/.Default.tnproject.tonverra-write-9e107d9d372bb682.tmp",
                           "Notewright/.Arpeggio.lua.tonverra-write-0123456789abcdef.tmp"};
    // Each name breaks that pattern: the marker is missing, or "-draft" sits where the marker
    // should be, so all of these must survive.
    const char* foreign[] = {".backup-2024.tmp", "TNProjects/.backup-2024.tmp",
                             "TNProjects/.Default.tnproject-draft.tmp", "Notewright/.backup-2024.tmp"};
    ControllerFixture f(TonverraInterface::Shell::standalone, 10,
                        [&](const TemporaryHome& home)
                        {
                            // create() also makes the TNProjects and Notewright folders.
                            for (const auto* name : stale)
                                home.quorvane().getChildFile(name).create();
                            for (const auto* name : foreign)
                                home.quorvane().getChildFile(name).create();
                        });
    // Checked before start(), so building the controller alone has removed them.
    for (const auto* name : stale)
        EXPECT_FALSE(f.home.quorvane().getChildFile(name).exists()) << name;
    for (const auto* name : foreign)
        EXPECT_TRUE(f.home.quorvane().getChildFile(name).existsAsFile()) << name;
}

// What the end of a run could not write is said on standard error as it fails, one line a file, and told
// at the next start, once, with the file, the reason and what stood in the way (here a folder, so no advice
// about the disk): the end itself has no window to tell it in. Such an end is no success for the program's
// exit status. An end that wrote everything leaves nothing to tell and ends with 0.
TEST(ControllerSettings, WhatTheEndCouldNotSaveIsToldAtTheNextStartOnce)
{
    const struct
    {
        const char* name;
        bool projectBlocked, settingsBlocked;
        bool cut; // the quit watchdog's save in place of the shutdown's
    } cases[] = {{"the project, at the shutdown", true, false, false},
                 {"the settings, at the shutdown", false, true, false},
                 {"both, when the quit is cut", true, true, true},
                 {"nothing", false, false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh home for each case. The controller is built in its own scope so it is destroyed
        // before the next one reads the home.
        TemporaryHome home;
        juce::MessageManager::getInstance();
        const auto project = home.quorvane().getChildFile("TNProjects/Default.tnproject");
        // A folder in a file's place: the rename that replaces the file fails, also for root.
        const auto block = [](const juce::File& file)
        {
            // The file is replaced by a non-empty folder of the same name, which the saving rename
            // cannot replace.
            file.deleteFile();
            file.getChildFile("taken").create();
        };
        {
            TonverraInterface controller(10, "1.0.0", "Standalone");
            controller.getGlobalSettings().setValue("eula-standalone", "1.0.0");
            controller.initialise("Standalone", new FakeAudioSystem());
            // Blocked after initialise, so only the end's save meets the folder.
            if (c.projectBlocked)
                block(project);
            if (c.settingsBlocked)
                block(home.settingsFile());
            // Capture starts just before the end, so only what the end writes is compared.
            StandardErrorCapture standardError;
            if (c.cut)
                controller.saveWithoutPlugins(PluginRestoreGuard::Ending::quit);
            else
                controller.shutdown();
            const auto said = standardError.take();
            juce::StringArray expectedLines;
            if (c.projectBlocked)
                expectedLines.add(
                    "Tonverra could not save the project Default to " + project.getFullPathName() +
                    " (a folder has that name), so the changes made to it in this run are lost.");
            if (c.settingsBlocked)
                expectedLines.add("Tonverra could not save its settings to " +
                                  home.settingsFile().getFullPathName() +
                                  " (a folder has that name), so the settings changed in this run are lost.");
            // Only the program's own lines: a system library (ALSA's MIDI search) may write there meanwhile.
            juce::StringArray saidLines;
            for (const auto& line : juce::StringArray::fromLines(said))
                if (line.startsWith("Tonverra"))
                    saidLines.add(line);
            EXPECT_EQ(saidLines, expectedLines) << said;
            // 0 when the end saved everything, 1 when any file failed.
            EXPECT_EQ(controller.endStatus(), expectedLines.isEmpty() ? 0 : 1);
            // The blocking folders are removed so the next controller reads a clean home.
            project.deleteRecursively();
            if (c.settingsBlocked)
                home.settingsFile().deleteRecursively();
        }

        // Builds a controller without initialising it and keeps only notices about the last end.
        // The second call below must find none, so each failure is told once.
        const auto toldAtStart = []
        {
            TonverraInterface next(10, "1.0.0", "Standalone");
            juce::StringArray told;
            for (const auto& notice : next.takeUserNotices())
                if (notice.text.startsWith("When Tonverra last ended"))
                    told.add(notice.text);
            return told;
        };
        const auto told = toldAtStart();
        // One notice per blocked file: two in the "both" case, none in the "nothing" case.
        EXPECT_EQ(told.size(), (c.projectBlocked ? 1 : 0) + (c.settingsBlocked ? 1 : 0))
            << told.joinIntoString("\n");
        for (const auto& text : told)
            EXPECT_TRUE(text.contains("(a folder has that name)")) << text;
        if (c.projectBlocked)
        {
            EXPECT_TRUE(
                told.contains("When Tonverra last ended, the project Default could not be saved to " +
                              project.getFullPathName() +
                              " (a folder has that name), so the changes made to it in that run are lost. A "
                              "folder stands where the project file should be."))
                << told.joinIntoString("\n");
        }
        if (c.settingsBlocked)
        {
            EXPECT_TRUE(told.contains(
                "When Tonverra last ended, the settings could not be saved to " +
                home.settingsFile().getFullPathName() +
                " (a folder has that name), so the settings changed in that run are lost. A folder "
                "stands where the settings file should be."))
                << told.joinIntoString("\n");
        }
        EXPECT_TRUE(toldAtStart().isEmpty()) << "told once";
    }
}

// A quit cut before its save began a file says that file could not be saved, and it is true: no write of it
// begins after the cut, neither the held-up save's nor the end's own, so the run's changes stay unwritten as
// said, and the next start tells the same, with advice that fits a disk too slow for the quit.
TEST(ControllerSettings, AFileACutQuitSaysItCouldNotSaveIsWrittenByNothingAfter)
{
    TemporaryHome home;
    juce::MessageManager::getInstance();
    const auto project = home.quorvane().getChildFile("TNProjects/Default.tnproject");
    const juce::String why = "the disk was too slow to take it before the quit had to end";
    {
        TonverraInterface controller(10, "1.0.0", "Standalone");
        controller.getGlobalSettings().setValue("eula-standalone", "1.0.0");
        controller.initialise("Standalone", new FakeAudioSystem());
        // Both the settings and the project get a change that only this run made, so the files on
        // disk show whether anything wrote them after the cut.
        controller.getGlobalSettings().setValue("changedinthisrun", "1");
        controller.setProjectValue("changedinthisrun", "1");
        StandardErrorCapture standardError;
        // The cut comes first; the quit save and shutdown that follow must then write neither
        // file.
        EXPECT_EQ(controller.endSaveCut(), 1);
        controller.saveWithoutPlugins(PluginRestoreGuard::Ending::quit);
        controller.shutdown();
        const auto said = standardError.take();
        EXPECT_TRUE(said.contains("Tonverra could not save the project Default to " + project.getFullPathName() +
                                  " (" + why + "), so the changes made to it in this run are lost."))
            << said;
        EXPECT_TRUE(said.contains("Tonverra could not save its settings to " +
                                  home.settingsFile().getFullPathName() + " (" + why +
                                  "), so the settings changed in this run are lost."))
            << said;
    }
    // Neither file holds the change, so the stderr lines above were true.
    EXPECT_FALSE(home.settingsFile().loadFileAsString().contains("changedinthisrun"));
    EXPECT_FALSE(project.loadFileAsString().contains("changedinthisrun"));
    TonverraInterface next(10, "1.0.0", "Standalone");
    juce::StringArray told;
    for (const auto& notice : next.takeUserNotices())
        told.add(notice.text);
    // The next start gives the slow-disk advice, not the folder advice of the test above.
    EXPECT_TRUE(
        told.contains("When Tonverra last ended, the settings could not be saved to " +
                      home.settingsFile().getFullPathName() + " (" + why +
                      "), so the settings changed in that run are lost. A disk this slow may be "
                      "failing or overloaded, or be a network share whose server is slow or gone: check "
                      "that disk or share."))
        << told.joinIntoString("\n");
}

TEST(ControllerSettings, AgreementCountsOnlyForTheExactVersionUnderTheShellsKey)
{
    struct Case
    {
        TonverraInterface::Shell shell;
        const char* key;
        const char* stored;
        bool accepted;
    };
    const auto standalone = TonverraInterface::Shell::standalone;
    const auto plugin = TonverraInterface::Shell::plugin;
    // A trailing space, a shorter version, a capitalised key and the other shell's key are each
    // rejected; only the exact version under the shell's own key counts.
    const Case cases[] = {
        {standalone, "eula-standalone", "1.0.0", true}, {standalone, "eula-standalone", "1.0.0 ", false},
        {standalone, "eula-standalone", "1.0", false},  {standalone, "EULA-standalone", "1.0.0", false},
        {standalone, "eula-plugin", "1.0.0", false},    {plugin, "eula-plugin", "1.0.0", true},
        {plugin, "eula-standalone", "1.0.0", false},
    };
    for (const auto& c : cases)
    {
        // A fresh, unstarted fixture for each case, so no earlier acceptance carries over.
        ControllerFixture f(c.shell);
        f.controller->getGlobalSettings().setValue(c.key, c.stored);
        EXPECT_EQ(f.controller->isLicenceAgreementAccepted(), c.accepted) << c.key << " '" << c.stored << "'";
    }
}

TEST(ControllerSettings, ServicesWaitForTheAgreementAndAcceptingStartsThem)
{
    ControllerFixture f;
    // Initialised without the agreement, so the services must stay stopped.
    f.start(false);
    EXPECT_NE(f.controller->getRecognitionPresetManager(), nullptr); // presets load before the gate
    EXPECT_FALSE(f.logLines().contains("Recognition Enabled"));

    f.controller->acceptLicenceAgreement();
    EXPECT_EQ(f.controller->getGlobalSettings().getValue("eula-standalone"), "1.0.0");
    EXPECT_TRUE(f.logLines().contains("Recognition Enabled"));
    EXPECT_TRUE(f.logLines().contains("Recognition: Polyphonic"));

    const int enabled = f.logLines().indexOf("Recognition Enabled");
    f.controller->acceptLicenceAgreement(); // already accepted: nothing runs again
    // Searching after the first "Recognition Enabled" shows that the second acceptance started
    // nothing.
    EXPECT_EQ(f.logLines().indexOf("Recognition Enabled", false, enabled + 1), -1);
}

TEST(ControllerSettings, ServiceStartAppliesAndLogsTheProjectValues)
{
    ControllerFixture f;
    // Set before start, so initialise reads and applies them.
    f.controller->setProjectValue("polyphony", 1);
    f.controller->setProjectValue("instrumentgain", 0.555);
    f.controller->setProjectValue("pitchbendtype", 1);
    f.controller->setProjectValue("pitchbendrange", 7);
    f.controller->setProjectValue("pitchshift", -12);
    f.start();

    const auto lines = f.logLines();
    // Polyphony 1 is logged as Monophonic, and the gains as whole numbers: 0.555 becomes 55, and
    // the untouched effect gain 50.
    const int first = lines.indexOf("Recognition: Monophonic");
    ASSERT_GE(first, 0) << lines.joinIntoString("\n");
    const juce::StringArray expected{"Recognition: Monophonic", "Sustain: 0",          "Velocity: 0.5",
                                     "Velocity Curve: 0",       "Pitch Bend Type: 1",  "Pitch Bend Range: 7",
                                     "Pitch Shift: -12",        "Instrument Gain: 55", "Effect Gain: 50"};
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[first + i], expected[i]);
    // The three recognition preset lines come just before the project values.
    EXPECT_TRUE(lines[first - 3].startsWith("Recognition Setup: "));
    EXPECT_TRUE(lines[first - 2].startsWith("Sensitivity: "));
    EXPECT_TRUE(lines[first - 1].startsWith("Pitch Prediction: "));

    auto* player = f.controller->getPlayer();
    EXPECT_EQ(player->getPitchBendRange(), 7);
    EXPECT_TRUE(player->isMidiOutputEnabled());
}

TEST(ControllerSettings, UserFolderIsCreatedWhenAsked)
{
    ControllerFixture f;
    const auto root = f.home.quorvane();
    // The folder is removed first, so getUserFolder must create it again.
    root.deleteRecursively();
    EXPECT_EQ(f.controller->getUserFolder(), root);
    EXPECT_TRUE(root.isDirectory());
    // A path containing a slash becomes nested folders, each of them created.
    const auto nested = f.controller->getUserFolder("Notewright/Helpers");
    EXPECT_EQ(nested, root.getChildFile("Notewright").getChildFile("Helpers"));
    EXPECT_TRUE(nested.isDirectory());
}

TEST(ControllerSettings, ProjectValuesFallBackToDefaultsAndCompareKeysExactly)
{
    ControllerFixture f;
    EXPECT_EQ(f.controller->getProjectValue("visualisation", "waveform"), "waveform");
    f.controller->setProjectValue("visualisation", "polytune");
    EXPECT_EQ(f.controller->getProjectValue("visualisation", "waveform"), "polytune");
    // A key that differs only in case misses and falls back to the default given.
    EXPECT_EQ(f.controller->getProjectValue("Visualisation", "none"), "none");
}
} // namespace
