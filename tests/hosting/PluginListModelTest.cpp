#include "hosting/PluginListModel.h"

#include <gtest/gtest.h>

// The browser's name column tells plug-ins of one name apart across the lists of a model (the
// variants of a suite, in the instrument and effect lists alike), and shows other names as they are.
TEST(PluginListModel, TheNameColumnTellsNamesakesApartAcrossItsLists)
{
    const auto described = [](const char* name, const char* descriptive, const char* file, int uid)
    {
        juce::PluginDescription d;
        d.name = name;
        d.descriptiveName = descriptive;
        d.fileOrIdentifier = file;
        d.uniqueId = d.deprecatedUid = uid;
        d.pluginFormatName = "VST";
        return d;
    };
    juce::KnownPluginList effects, instruments;
    effects.addType(described("Compressor", "Suite Compressor Mono", "/vst/comp-mono.so", 1));
    effects.addType(described("Gate", "Suite Gate", "/vst/gate.so", 2));
    instruments.addType(described("Compressor", "Suite Compressor Stereo", "/vst/comp-stereo.so", 3));
    std::set<juce::String> hidden;
    PluginListModel model(hidden);
    model.addKnownList(effects);
    model.addKnownList(instruments);

    juce::StringArray names;
    for (int row = 0; row <= model.getNumRows(); ++row)
        names.add(model.getNameText(row));
    EXPECT_EQ(names, juce::StringArray({"Gate", "Compressor, Mono", "Compressor, Stereo", ""}));
}
