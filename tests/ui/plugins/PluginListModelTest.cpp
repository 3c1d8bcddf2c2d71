#include "ui/plugins/PluginListModel.h"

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

// A name too long for its cell is shortened before what tells it from its namesakes and ends in "..." with
// room to spare before the next column: drawn in the browser's table at 1x and 2x, whatever the name
// column's width, no pixel of it lies within a few pixels of the next column's first.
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
    for (int row = 0; row < model.getNumRows(); ++row)
    {
        const auto whole = model.getNameText(row);
        const auto shown = model.getShownNameText(row, 200);
        EXPECT_TRUE(shown.endsWith("..., " + whole.fromLastOccurrenceOf(", ", false, false))) << shown;
        EXPECT_EQ(model.getShownNameText(row, 2000), whole);
    }

    // The clear room a reader needs to see where a name ends and the next column starts.
    const int clearRoom = 4;
    juce::TableListBox table("plug-ins", &model);
    auto& columns = table.getHeader();
    columns.addColumn("Show", PluginListModel::showColumn, 50);
    columns.addColumn("Name", PluginListModel::nameColumn, 200);
    columns.addColumn("Format", PluginListModel::formatColumn, 200);
    table.setColour(juce::ListBox::backgroundColourId, juce::Colours::white);
    table.setSize(600, 120);
    table.updateContent();
    // Over a span of widths, some cut names fill their room to the last pixel the shortening allows.
    for (int width = 150; width <= 230; ++width)
    {
        columns.setColumnWidth(PluginListModel::nameColumn, width);
        const int nextColumn = columns.getColumnPosition(2).getX();
        for (float scale : {1.0f, 2.0f})
        {
            const auto image = GuiTest::snapshot(table, scale);
            for (int row = 0; row < model.getNumRows(); ++row)
            {
                const auto area = table.getRowPosition(row, true);
                for (int x = (int)((float)(nextColumn - clearRoom) * scale);
                     x < (int)((float)nextColumn * scale); ++x)
                    for (int y = (int)((float)area.getY() * scale);
                         y < (int)((float)area.getBottom() * scale); ++y)
                        ASSERT_TRUE(closeColours(image.getPixelAt(x, y), juce::Colours::white))
                            << "name column " << width << " px wide at " << scale << "x: drawn at " << x
                            << ", " << y << ", the next column from " << nextColumn * scale;
            }
        }
    }
    columns.setColumnWidth(PluginListModel::nameColumn, 200);
    for (float scale : {1.0f, 2.0f})
        GuiTest::writeSnapshot(GuiTest::snapshot(table, scale), "-" + juce::String((int)scale) + "x");
}

// Telling the rows apart is worked out once the lists change, and each row's shortening once for the name
// column's width: painting the table again, at 1x or 2x, works out nothing, and a scan that lists a
// namesake is heard at the next look, with every row told apart again.
TEST(PluginListModel, APaintDrawsWhatWasWorkedOutAtTheLastChange)
{
    const auto described = [](const char* variant, const char* folder, int uid)
    {
        juce::PluginDescription d;
        d.name = "Sidechain Multiband Compressor";
        d.descriptiveName = "LSP Sidechain Multiband Compressor " + juce::String(variant) + " x8";
        d.fileOrIdentifier = juce::String(folder) + "/sc-mb-" + juce::String(variant).toLowerCase() + ".so";
        d.uniqueId = d.deprecatedUid = uid;
        d.pluginFormatName = "VST";
        return d;
    };
    juce::KnownPluginList effects, instruments;
    effects.addType(described("Stereo", "/vst", 1));
    effects.addType(described("Mono", "/vst", 2));
    instruments.addType(described("LeftRight", "/vst", 3));
    std::set<juce::String> hidden;
    PluginListModel model(hidden);
    model.addKnownList(effects);
    model.addKnownList(instruments);
    juce::TableListBox table("plug-ins", &model);
    auto& columns = table.getHeader();
    columns.addColumn("Show", PluginListModel::showColumn, 50);
    columns.addColumn("Name", PluginListModel::nameColumn, 200);
    columns.addColumn("Format", PluginListModel::formatColumn, 200);
    table.setSize(600, 200);
    table.updateContent();

    const auto shownRows = [&]
    {
        juce::StringArray shown;
        for (int row = 0; row < model.getNumRows(); ++row)
            shown.add(model.getShownNameText(row, columns.getColumnWidth(PluginListModel::nameColumn)));
        return shown;
    };
    GuiTest::snapshot(table, 1.0f);
    const auto first = model.getWork();
    EXPECT_EQ(first.rowTexts, 1);
    EXPECT_EQ(first.shortenings, 3);
    for (float scale : {1.0f, 2.0f, 1.0f})
        GuiTest::snapshot(table, scale);
    EXPECT_EQ(model.getWork().rowTexts, 1) << "a paint worked the rows' texts out again";
    EXPECT_EQ(model.getWork().shortenings, 3) << "a paint shortened a name again";

    // A narrower column shortens each row once more.
    columns.setColumnWidth(PluginListModel::nameColumn, 180);
    for (float scale : {1.0f, 2.0f})
        GuiTest::snapshot(table, scale);
    EXPECT_EQ(model.getWork().rowTexts, 1);
    EXPECT_EQ(model.getWork().shortenings, 6);

    // A scan lists another variant and a copy in a second folder: every row is told apart again.
    effects.addType(described("MidSide", "/vst", 4));
    instruments.addType(described("LeftRight", "/home/me/.vst", 3));
    table.updateContent();
    GuiTest::snapshot(table, 1.0f);
    EXPECT_EQ(model.getWork().rowTexts, 2);
    const auto shown = shownRows();
    ASSERT_EQ(shown.size(), 5);
    for (int row = 0; row < shown.size(); ++row)
        EXPECT_EQ(shown.indexOf(shown[row]), row) << shown[row] << " shows two rows";
    juce::StringArray names;
    for (int row = 0; row < model.getNumRows(); ++row)
        names.add(model.getNameText(row));
    EXPECT_TRUE(names.contains("Sidechain Multiband Compressor, .vst/sc-mb-leftright.so"))
        << names.joinIntoString("; ");
}
