// The program's two command-line modes, run as a real process without a display and with a
// temporary HOME: the version answer and the plug-in probe never need a window and never touch the
// user's folder; every other command line is a normal start, which without a display says so.
#include "ProgramProcess.h"
#include "support/FolderContents.h"
#include "support/TestPaths.h"
#include "support/UniqueTemporaryFolder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace
{
juce::String fixturePlugin(const char* name)
{
    return juce::String(TN_VST_FIXTURE_DIR) + "/" + name + ".so";
}

// A temporary HOME, removed with the object; empty until the program writes something. Its name is
// made by mkdtemp, so that no other test, in this process or another, can be given the same folder,
// nor can a late writer of another test's home (a desktop helper the framework starts and that
// outlives its program) make it again under a name a later home takes.
struct TemporaryHome
{
    TemporaryHome() : folder(makeUniqueTemporaryFolder("tonverra-home-"))
    {
        EXPECT_TRUE(folder.isDirectory());
    }
    ~TemporaryHome() { folder.deleteRecursively(); }

    juce::StringArray contents() const
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles(juce::File::findFilesAndDirectories, true))
            names.add(f.getRelativePathFrom(folder));
        return names;
    }

    ProgramProcess::Environment headless() const
    {
        return ProgramProcess::environmentWithHome(folder, false);
    }

    juce::File folder;
};

juce::Array<juce::PluginDescription> readKnownPlugins(const juce::File& file)
{
    juce::KnownPluginList list;
    if (const auto xml = juce::XmlDocument::parse(file))
    {
        EXPECT_TRUE(xml->hasTagName("KNOWNPLUGINS"));
        list.recreateFromXml(*xml);
    }
    return list.getTypes();
}
} // namespace

TEST(CommandLineModes, VersionAnswerIsOneExactLineAndTouchesNothing)
{
    TemporaryHome home;
    const auto run = runProgram({"Tonverra", "Standalone"}, home.headless());
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, std::string("TNVERSION 1.0.064\n"));
    EXPECT_EQ(run.err, std::string());
    EXPECT_TRUE(home.contents().isEmpty()) << home.contents().joinIntoString(", ");
}

TEST(CommandLineModes, NearMissesStartTheProgramWhichNeedsADisplay)
{
    const juce::StringArray nearMisses[] = {
        {},
        {"tonverra", "Standalone"},
        {"Tonverra", "standalone"},
        {"Tonverra", "Standalone", "extra"},
        {"openplugin", "VST", "x"},
        {"openplugin", "VST", "x", "y", "z"},
        {"openPlugin", "VST", "x", "y"},
    };
    for (const auto& arguments : nearMisses)
    {
        SCOPED_TRACE(arguments.joinIntoString(" ").toStdString());
        TemporaryHome home;
        const auto run = runProgram(arguments, home.headless());
        ASSERT_TRUE(run.ended);
        EXPECT_FALSE(run.signalled);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_EQ(run.out, std::string());
        EXPECT_NE(run.err.find("Tonverra needs a graphical display"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("DISPLAY is not set"), std::string::npos) << run.err;
        EXPECT_TRUE(home.contents().isEmpty()) << home.contents().joinIntoString(", ");
    }
}

TEST(CommandLineModes, ADisplayThatCannotBeOpenedIsNamed)
{
    TemporaryHome home;
    auto environment = home.headless();
    environment["DISPLAY"] = ":4711";
    const auto run = runProgram({}, environment);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(
        run.err.find("Tonverra needs a graphical display, but none could be opened (DISPLAY is \":4711\")"),
        std::string::npos)
        << run.err;
    // Nothing of the program's own: no settings, no log, no project.
    EXPECT_FALSE(home.folder.getChildFile(".config").exists());
}

TEST(CommandLineModes, ProbeAnswersOneCharacterAndWritesWhatTheFileHolds)
{
    struct Case
    {
        juce::String format, file;
        const char* answer;
        juce::StringArray names;      // in the result file
        const char* reason = nullptr; // else, the loader's reason the result file holds; none: no file
    };
    const Case cases[] = {
        {"VST", fixturePlugin("fx_effect"), "2", {"TN Test Effect"}},
        {"VST", fixturePlugin("fx_shell"), "2", {"Shell Alpha", "Shell Beta", "Shell Gamma"}},
        {"VST", fixturePlugin("fx_printer"), "2", {"TN Printer"}}, // its own prints stay out
        {"VST", fixturePlugin("fx_noentry"), "3", {}},             // a library, but no plug-in
        {"VST", "/nonexistent/plugin.so", "1", {}, "not an existing \".so\" file"},
        {"AU", fixturePlugin("fx_effect"), "1", {}},
        {"VST", fixturePlugin("fx_crash"), "", {}}, // ends on its signal, without a word
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE((c.format + " " + c.file).toStdString());
        TemporaryHome home;
        const auto scratch = juce::File::createTempFile(".scratch");
        scratch.createDirectory();
        const auto result = scratch.getChildFile("result file.tonverra");

        const auto run =
            runProgram({"openplugin", c.format, c.file, result.getFullPathName()}, home.headless());
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.out, std::string(c.answer));
        if (run.out.empty())
            EXPECT_TRUE(run.signalled || run.exitCode != 0);
        else
            EXPECT_EQ(run.exitCode, 0);
        if (c.reason != nullptr)
            EXPECT_TRUE(result.loadFileAsString().contains(c.reason)) << result.loadFileAsString();
        else if (c.names.isEmpty())
            EXPECT_FALSE(result.exists());
        else
        {
            juce::StringArray names;
            for (const auto& d : readKnownPlugins(result))
            {
                names.add(d.name);
                EXPECT_EQ(d.pluginFormatName, "VST");
                EXPECT_EQ(d.fileOrIdentifier, c.file);
            }
            names.sort(false);
            EXPECT_EQ(names, c.names);
        }
        EXPECT_TRUE(home.contents().isEmpty()) << home.contents().joinIntoString(", ");
        scratch.deleteRecursively();
    }
}

TEST(CommandLineModes, ProbeDescribesADebianPlugin)
{
    const juce::File kars("/usr/lib/vst/Kars-vst.so");
    if (!kars.existsAsFile())
        GTEST_SKIP() << "dpf-plugins-vst is not installed";

    TemporaryHome home;
    const auto result = home.folder.getSiblingFile(home.folder.getFileName() + ".tonverra");
    const auto run =
        runProgram({"openplugin", "VST", kars.getFullPathName(), result.getFullPathName()}, home.headless());
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, std::string("2"));
    const auto found = readKnownPlugins(result);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].name, "Kars");
    EXPECT_TRUE(found[0].isInstrument);
    EXPECT_EQ(found[0].fileOrIdentifier, kars.getFullPathName());
    EXPECT_TRUE(home.contents().isEmpty()) << home.contents().joinIntoString(", ");
    result.deleteFile();
}

// The probe opens the plug-in with a private folder as its home, removed before it answers: a plug-in
// that writes into the user's folder as it is opened, through HOME or the XDG folders, and the program's
// own plug-in, which writes its settings and log there, leave the user's folder as it was, byte for byte,
// and still validate. A plug-in that crashes as it is opened leaves no folder behind either: it goes once
// the probe has ended.
TEST(CommandLineModes, ProbeLeavesTheUsersFolderAsItWas)
{
    TemporaryHome home;
    const auto temporary = makeUniqueTemporaryFolder("tonverra-probe-tmp-");
    const auto settings = home.folder.getChildFile(".config/Quorvane/Tonverra.settings");
    settings.getParentDirectory().createDirectory();
    settings.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                             "  <VALUE name=\"eula-plugin\" val=\"1.0.0\"/>\n</PROPERTIES>\n");
    home.folder.getChildFile("user.txt").replaceWithText("the user's own\n");
    const auto before = folderContents(home.folder);

    auto environment = home.headless();
    environment["XDG_CONFIG_HOME"] = home.folder.getChildFile(".config").getFullPathName().toStdString();
    environment["XDG_DATA_HOME"] = home.folder.getChildFile(".local/share").getFullPathName().toStdString();
    environment["XDG_CACHE_HOME"] = home.folder.getChildFile(".cache").getFullPathName().toStdString();
    environment["XDG_STATE_HOME"] = home.folder.getChildFile(".local/state").getFullPathName().toStdString();
    environment["TMPDIR"] = temporary.getFullPathName().toStdString();

    for (const juce::String plugin :
         {fixturePlugin("fx_homewriter"), juce::String(TN_PLUGIN_LIBRARY), fixturePlugin("fx_crash")})
    {
        SCOPED_TRACE(plugin.toStdString());
        const bool crashes = plugin.endsWith("fx_crash.so");
        const auto result = home.folder.getSiblingFile(home.folder.getFileName() + ".tonverra");
        const auto run = runProgram({"openplugin", "VST", plugin, result.getFullPathName()}, environment);
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.out, std::string(crashes ? "" : "2"));
        if (crashes)
            EXPECT_TRUE(run.signalled || run.exitCode != 0);
        EXPECT_EQ(readKnownPlugins(result).size(), crashes ? 0 : 1);
        result.deleteFile();
        EXPECT_EQ(folderContents(home.folder), before);
        // After a crash, the folder goes a moment after the probe's end.
        for (int wait = 0; crashes && wait < 500 && !folderContents(temporary).empty(); ++wait)
            juce::Thread::sleep(20);
        EXPECT_TRUE(folderContents(temporary).empty()) << temporary.getFullPathName();
    }
    temporary.deleteRecursively();
}
