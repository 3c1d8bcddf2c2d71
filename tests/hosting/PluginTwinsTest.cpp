#include "hosting/PluginTwins.h"

#include <gtest/gtest.h>

namespace
{
juce::PluginDescription described(const char* name, const char* descriptive, const char* file, int uid = 1,
                                  const char* format = "VST")
{
    juce::PluginDescription d;
    d.name = name;
    d.descriptiveName = descriptive;
    d.fileOrIdentifier = file;
    d.uniqueId = d.deprecatedUid = uid;
    d.pluginFormatName = format;
    return d;
}
} // namespace

// What tells namesakes apart: the words of their descriptive names that they do not all share, else their
// files' names, with as many of their folders as tell copies of one file apart, else nothing; a name of its
// own, or one shared only across formats, needs nothing.
TEST(PluginTwins, TellNamesakesApartByTheirOwnWordsElseTheirFiles)
{
    const struct
    {
        const char* name;
        juce::Array<juce::PluginDescription> list;
        juce::StringArray expected;
    } cases[] = {
        {"names of their own",
         {described("Alpha", "Alpha", "/a.so"), described("Beta", "Beta", "/b.so")},
         {"", ""}},
        {"variants of a suite",
         {described("Sidechain Compressor", "LSP Sidechain Compressor LeftRight x8 [VST]", "/vst/c-lr.so"),
          described("Gate", "LSP Gate", "/vst/gate.so"),
          described("Sidechain Compressor", "LSP Sidechain Compressor Stereo x8 [VST]", "/vst/c-stereo.so"),
          described("Sidechain Compressor", "LSP Sidechain Compressor Mid Side x8 [VST]", "/vst/c-ms.so")},
         {"LeftRight", "", "Stereo", "Mid Side"}},
        {"the same descriptive name",
         {described("Synth", "Synth", "/usr/lib/vst/synth.so"),
          described("Synth", "Synth", "/home/me/.vst/synth-2.so")},
         {"synth.so", "synth-2.so"}},
        {"one descriptive name inside another",
         {described("Verb", "Verb Mono", "/verb-mono.so"),
          described("Verb", "Verb Mono Wide", "/verb-wide.so")},
         {"verb-mono.so", "verb-wide.so"}},
        {"copies of one file in two folders",
         {described("3 Band EQ", "3 Band EQ", "/usr/lib/vst/3BandEQ-vst.so"),
          described("3 Band EQ", "3 Band EQ", "/home/me/added/3BandEQ-vst.so")},
         {"vst/3BandEQ-vst.so", "added/3BandEQ-vst.so"}},
        {"copies in folders of one name, beside another file",
         {described("EQ", "EQ", "/a/vst/eq.so"), described("EQ", "EQ", "/b/vst/eq.so"),
          described("EQ", "EQ", "/a/vst/eq-2.so")},
         {"a/vst/eq.so", "b/vst/eq.so", "a/vst/eq-2.so"}},
        {"nothing tells them apart",
         {described("Sub", "Shell", "/shell.so", 1), described("Sub", "Shell", "/shell.so", 2)},
         {"", ""}},
        {"the same name in two formats",
         {described("Synth", "Synth A", "/a.so", 1, "VST"),
          described("Synth", "Synth B", "/b", 1, "AudioUnit")},
         {"", ""}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PluginTwins::distinctions(c.list), c.expected);
        for (int i = 0; i < c.list.size(); ++i)
            EXPECT_EQ(PluginTwins::distinctionOf(c.list[i], c.list), c.expected[i]) << i;
    }
}

// The end a text keeps readable runs from where its distinction comes last in it; a text without one, or
// without the one given, keeps none.
TEST(PluginTwins, AKeptEndRunsFromWhereTheDistinctionComesLast)
{
    const juce::String text("Compressor, Stereo, Stereo (VST)");
    EXPECT_EQ(PluginTwins::keptLengthOf(text, ", Stereo"), juce::String(", Stereo (VST)").length());
    EXPECT_EQ(PluginTwins::keptLengthOf(text, ""), 0);
    EXPECT_EQ(PluginTwins::keptLengthOf(text, ", Mono"), 0);
}
