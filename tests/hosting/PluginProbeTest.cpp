#include "hosting/PluginProbe.h"
#include "ValidationTestSupport.h"

namespace
{
// The descriptions of a result file; an empty list when it is missing or no known-plug-in list.
juce::Array<juce::PluginDescription> readResult(const juce::File& file)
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

TEST(PluginProbe, AnswersOneCharacterAndListsWhatTheFileHolds)
{
    struct Case
    {
        juce::String format, file;
        const char* answer;
        int plugins;        // descriptions in the result file; -1: none
        const char* reason; // the whole text of the result file when it says why; null: no result file
    };
    const Case cases[] = {
        {"VST", fixturePlugin("fx_effect"), "2", 1, nullptr},
        {"VST", fixturePlugin("fx_synth"), "2", 1, nullptr},
        {"VST", fixturePlugin("fx_shell"), "2", 3, nullptr},
        {"VST", fixturePlugin("fx_printer"), "2", 1, nullptr},  // its own output never reaches the parent
        {"VST", fixturePlugin("fx_noentry"), "3", -1, nullptr}, // a library, but no plug-in
        // The loader's own reasons, without the path of the file they are about.
        {"VST", fixturePlugin("fx_wrongformat"), "1", -1, "file too short"},
        {"VST", fixturePlugin("fx_needslib"), "1", -1,
         "libtn_absent.so.1: cannot open shared object file: No such file or directory"},
        {"VST", "/nonexistent/plugin.so", "1", -1, "not an existing \".so\" file"},
        {"AU", fixturePlugin("fx_effect"), "1", -1, nullptr},
        {"VST", fixturePlugin("fx_crash"), "", -1, nullptr}, // ends on its signal, without a word
    };

    ScratchFolder scratch;
    for (const auto& c : cases)
    {
        SCOPED_TRACE((c.format + " " + c.file).toStdString());
        const auto result = scratch.folder.getChildFile("result.tonverra");
        result.deleteFile();

        const auto run = runProbe({"openplugin", c.format, c.file, result.getFullPathName()});
        EXPECT_EQ(run.output, c.answer);
        EXPECT_EQ(run.signalled, juce::String(c.answer).isEmpty());
        if (c.plugins >= 0)
            EXPECT_EQ(readResult(result).size(), c.plugins);
        else if (c.reason != nullptr)
            EXPECT_EQ(result.loadFileAsString(), c.reason);
        else
            EXPECT_FALSE(result.exists());
    }
}

// A plug-in file and a result file named relative to the working folder are taken as the shell means
// them; the description names the plug-in file by its full path.
TEST(PluginProbe, RelativePathsStartInTheWorkingFolder)
{
    ScratchFolder scratch;
    const auto plugin = scratch.copyFixture("fx_effect", "scan fix/fx_effect.so");
    scratch.copyFixture("fx_noentry", "scan fix/fx_noentry.so");
    const auto inner = plugin.getParentDirectory();
    const auto outer = scratch.folder;
    const struct
    {
        juce::File workingFolder;
        const char* file;
        const char* answer;
        const char* reason; // the result file's text when it says why
    } cases[] = {
        {outer, "scan fix/fx_effect.so", "2", nullptr},
        {inner, "./fx_effect.so", "2", nullptr},
        {inner, "fx_effect.so", "2", nullptr},
        {inner, "../scan fix/./fx_effect.so", "2", nullptr},
        {outer, "scan fix/fx_noentry.so", "3", nullptr},
        {inner, "missing.so", "1", "not an existing \".so\" file"},
        {outer, "fx_effect.so", "1", "not an existing \".so\" file"}, // not in that folder
    };

    const auto original = juce::File::getCurrentWorkingDirectory();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.workingFolder.getFileName().toStdString() + ": " + c.file);
        ASSERT_TRUE(c.workingFolder.setAsCurrentWorkingDirectory());
        const auto result = c.workingFolder.getChildFile("out.res");
        result.deleteFile();
        const auto run = runProbe({"openplugin", "VST", c.file, "out.res"});
        original.setAsCurrentWorkingDirectory();

        EXPECT_EQ(run.output, c.answer);
        if (juce::String(c.answer) == "2")
        {
            const auto found = readResult(result);
            ASSERT_EQ(found.size(), 1);
            EXPECT_EQ(found[0].fileOrIdentifier, plugin.getFullPathName());
        }
        else if (c.reason != nullptr)
            EXPECT_EQ(result.loadFileAsString(), c.reason);
        else
            EXPECT_FALSE(result.exists());
    }
}

TEST(PluginProbe, ResultFileDescribesThePlugins)
{
    ScratchFolder scratch;
    const auto result = scratch.folder.getChildFile("shell result.tonverra");
    ASSERT_EQ(runProbe({"openplugin", "VST", fixturePlugin("fx_shell"), result.getFullPathName()}).output,
              "2");

    juce::StringArray names;
    for (const auto& d : readResult(result))
    {
        names.add(d.name);
        EXPECT_EQ(d.pluginFormatName, "VST");
        EXPECT_EQ(d.fileOrIdentifier, fixturePlugin("fx_shell"));
    }
    names.sort(false);
    EXPECT_EQ(names, juce::StringArray({"Shell Alpha", "Shell Beta", "Shell Gamma"}));
}

TEST(PluginProbe, VersionAnswerNamesVersionAndWordSize)
{
    EXPECT_EQ(runProbe({"Tonverra", "Standalone"}).output, "TNVERSION 1.0.064\n");
}

TEST(PluginProbe, OtherCommandLinesAreNotTheirs)
{
    useTonverraProduct();
    const juce::StringArray notOurs[] = {
        {},
        {"tonverra", "Standalone"},
        {"Tonverra", "Standalone", "extra"},
        {"openplugin", "VST", "x"},
        {"openplugin", "VST", "x", "y", "z"},
        {"openPlugin", "VST", "x", "y"},
    };
    for (const auto& arguments : notOurs)
    {
        SCOPED_TRACE(arguments.joinIntoString(" ").toStdString());
        EXPECT_FALSE(handleVersionCommand(arguments));
        EXPECT_FALSE(handleOpenPluginCommand(arguments));
    }
}
