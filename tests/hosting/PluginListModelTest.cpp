#include "hosting/PluginListModel.h"

#include "support/GuiTestSupport.h"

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

// A name too long for its cell is shortened before what tells it from its namesakes, ends in "..." and
// keeps a gap before the next column: drawn, no pixel of it lies there.
TEST(PluginListModel, ACutNameEndsInAnEllipsisClearOfTheNextColumn)
{
    juce::KnownPluginList effects;
    for (const auto* variant : {"Stereo", "Mono"})
    {
        juce::PluginDescription d;
        d.name = "Sidechain Multiband Compressor";
        d.descriptiveName = "LSP Sidechain Multiband Compressor " + juce::String(variant) + " x8";
        d.fileOrIdentifier = "/vst/sc-mb-" + juce::String(variant).toLowerCase() + ".so";
        d.uniqueId = d.deprecatedUid = variant[0];
        d.pluginFormatName = "VST";
        effects.addType(d);
    }
    std::set<juce::String> hidden;
    PluginListModel model(hidden);
    model.addKnownList(effects);
    const int width = 200, height = 22;
    for (int row = 0; row < model.getNumRows(); ++row)
    {
        const auto whole = model.getNameText(row);
        const auto shown = model.getShownNameText(row, width);
        SCOPED_TRACE(whole.toStdString());
        EXPECT_TRUE(shown.endsWith("..., " + whole.fromLastOccurrenceOf(", ", false, false))) << shown;
        EXPECT_LE(PluginListModel::cellFont().getStringWidthFloat(shown),
                  (float)(width - PluginListModel::columnGap));
        EXPECT_EQ(model.getShownNameText(row, 2000), whole);

        juce::Image cell(juce::Image::ARGB, width + 100, height, true);
        {
            juce::Graphics g(cell);
            model.paintCell(g, row, PluginListModel::nameColumn, width, height, false);
        }
        for (int x = width - PluginListModel::columnGap; x < cell.getWidth(); ++x)
            for (int y = 0; y < height; ++y)
                ASSERT_EQ(cell.getPixelAt(x, y).getAlpha(), 0) << "drawn at " << x << ", " << y;
    }

    // As the Plugin Manager's table shows them.
    juce::TableListBox table("plug-ins", &model);
    auto& columns = table.getHeader();
    columns.addColumn("Show", PluginListModel::showColumn, 50);
    columns.addColumn("Name", PluginListModel::nameColumn, width);
    columns.addColumn("Format", PluginListModel::formatColumn, 200);
    table.setSize(460, 120);
    table.updateContent();
    for (float scale : {1.0f, 2.0f})
        GuiTest::writeSnapshot(GuiTest::snapshot(table, scale), "-" + juce::String((int)scale) + "x");
}
