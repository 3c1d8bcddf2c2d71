// What the Plugin Manager's table costs with a large collection: a screenful of name cells painted, with
// the rows told apart beside the plain names drawn the same way, and the work at a change of the lists (a
// scan that adds a plug-in) before the next screenful. Collections of 1000 and 2000 plug-ins, half of them
// copies in a second folder, in groups of four namesakes as LSP's variants (LeftRight, MidSide, Mono,
// Stereo) with long names that share their start, from several makers.

#include "LspLikeSuite.h"
#include "app/resources/ResourceArchive.h"
#include "ui/plugins/PluginListModel.h"
#include "ui/toolkit/TNLookAndFeel.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <set>

namespace
{
constexpr int rowsOnScreen = 20, rowHeight = 22, columnWidth = 200;

// Half the plug-ins in the suite's folder, the other half copies of them in the user's own folder.
juce::KnownPluginList& collectionOf(int size)
{
    using namespace LspLikeSuite;
    static std::map<int, std::unique_ptr<juce::KnownPluginList>> made;
    auto& list = made[size];
    if (list != nullptr)
        return *list;
    juce::Array<juce::PluginDescription> all;
    for (int i = 0; i < size / 2; ++i)
    {
        const int group = i / 4, variant = i % 4, suite = group / familyCount;
        juce::PluginDescription d;
        // Each suite past the first is another maker's, whose names start with its own word.
        const auto maker = suite > 0 ? "Maker" + juce::String(suite) : juce::String("LSP");
        d.name = (suite > 0 ? maker + " " : juce::String()) + families[group % familyCount];
        d.descriptiveName = maker + " " + d.name + " " + variants[variant] + " x8";
        d.fileOrIdentifier = "/usr/lib/vst/" + maker.toLowerCase() + "-plugins/" + fileOf(d.name, variant);
        d.uniqueId = d.deprecatedUid = 1000 + i;
        d.pluginFormatName = "VST";
        all.add(d);
        d.fileOrIdentifier = "/home/me/.vst/" + fileOf(d.name, variant);
        all.add(d);
    }
    list = std::make_unique<juce::KnownPluginList>();
    for (const auto& d : all)
        list->addType(d);
    list->sort(juce::KnownPluginList::sortAlphabetically, true);
    return *list;
}

// The program's faces, as the table draws its cells in them, and its message loop, through which a list
// tells of its changes.
struct ProgramLook
{
    juce::ScopedJuceInitialiser_GUI framework;
    ProgramLook() { juce::LookAndFeel::setDefaultLookAndFeel(&look); }
    ~ProgramLook() { juce::LookAndFeel::setDefaultLookAndFeel(nullptr); }
    ResourceArchive archive{juce::Colour(0xff682941), juce::Colour(0xffa64165)};
    TNLookAndFeel look{&archive};
};

// The first row of the screenful where the longest names are.
int firstRowShown(const juce::KnownPluginList& list)
{
    const auto types = list.getTypes();
    for (int row = 0; row < types.size(); ++row)
        if (types[row].name == LspLikeSuite::families[0])
            return row;
    return 0;
}

// The Plugin Manager's table over a collection of a size, painted in the program's look.
class Table
{
public:
    explicit Table(int size) : list(collectionOf(size)) { model.addKnownList(list); }
    std::pair<juce::KnownPluginList&, PluginListModel&> parts() { return {list, model}; }

private:
    const ProgramLook look;
    juce::KnownPluginList& list;
    std::set<juce::String> hidden;
    PluginListModel model{hidden};
};

// A copy of the first plug-in shown, in another folder, which a scan lists and the next takes away again:
// each a change of the lists. The list is left as it was found.
class ScannedCopy
{
public:
    explicit ScannedCopy(juce::KnownPluginList& list) : list(list), copy(list.getTypes()[firstRowShown(list)])
    {
        copy.fileOrIdentifier = "/opt/vst/" + juce::File(copy.fileOrIdentifier).getFileName();
    }
    ~ScannedCopy()
    {
        if (listed)
            list.removeType(copy);
    }
    void listOrRemove()
    {
        listed ? list.removeType(copy) : (void)list.addType(copy);
        listed = !listed;
    }

private:
    juce::KnownPluginList& list;
    juce::PluginDescription copy;
    bool listed = false;
};

void BM_PluginManagerNameColumnRepaint(benchmark::State& state)
{
    const bool toldApart = state.range(1) != 0;
    Table table((int)state.range(0));
    auto [list, model] = table.parts();
    const auto types = list.getTypes();
    const int first = firstRowShown(list);
    juce::Image image(juce::Image::ARGB, columnWidth, rowHeight, true);
    juce::Graphics g(image);
    const auto paint = [&]
    {
        for (int row = first; row < first + rowsOnScreen; ++row)
        {
            if (toldApart)
            {
                model.paintCell(g, row, PluginListModel::nameColumn, columnWidth, rowHeight, false);
                continue;
            }
            // The plain name, drawn as the cell draws its text.
            g.setFont(PluginListModel::cellFont());
            g.setColour(juce::Colour(0xff555555));
            g.drawSingleLineText(types[row].name, 0, 14);
        }
    };
    paint(); // the screenful first shown after the lists changed
    for (auto _ : state)
        paint();
    state.SetLabel(toldApart ? "told apart" : "plain names");
}
BENCHMARK(BM_PluginManagerNameColumnRepaint)
    ->ArgsProduct({{1000, 2000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// A scan adds a plug-in to the list (a copy of one listed), and the screenful is painted again.
void BM_PluginManagerChangeThenScreenful(benchmark::State& state)
{
    Table table((int)state.range(0));
    auto [list, model] = table.parts();
    const int first = firstRowShown(list);
    juce::Image image(juce::Image::ARGB, columnWidth, rowHeight, true);
    juce::Graphics g(image);
    ScannedCopy copy(list);
    for (auto _ : state)
    {
        state.PauseTiming();
        copy.listOrRemove();
        state.ResumeTiming();
        for (int row = first; row < first + rowsOnScreen; ++row)
            model.paintCell(g, row, PluginListModel::nameColumn, columnWidth, rowHeight, false);
    }
}
BENCHMARK(BM_PluginManagerChangeThenScreenful)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

// The same change, then every row as the column shows it: the whole list scrolled through once.
void BM_PluginManagerChangeThenEveryRow(benchmark::State& state)
{
    Table table((int)state.range(0));
    auto [list, model] = table.parts();
    ScannedCopy copy(list);
    for (auto _ : state)
    {
        state.PauseTiming();
        copy.listOrRemove();
        state.ResumeTiming();
        for (int row = 0; row < model.getNumRows(); ++row)
            benchmark::DoNotOptimize(model.getShownNameText(row, columnWidth));
    }
}
BENCHMARK(BM_PluginManagerChangeThenEveryRow)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
} // namespace
