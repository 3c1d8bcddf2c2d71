// What telling plug-ins of one name apart costs the lists that show them: the texts of a slot's plug-in
// list as it is filled, and the name column of a screenful of the plug-in browser's table as it is painted,
// each beside the plain names the lists showed before. A list of 400 VST 2 effects, as large as Debian's
// LSP set (135, with two groups of four namesakes) and more besides; each name of its own but those eight.

#include "hosting/PluginChoiceModel.h"
#include "ui/plugins/PluginListModel.h"
#include "hosting/PluginTwins.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int listSize = 400, rowsOnScreen = 30;

juce::Array<juce::PluginDescription> makeList()
{
    juce::Array<juce::PluginDescription> list;
    for (int i = 0; i < listSize; ++i)
    {
        juce::PluginDescription d;
        const bool namesake = i < 8;
        const char* variants[] = {"LeftRight", "Mono", "MidSide", "Stereo"};
        d.name = namesake ? juce::String(i < 4 ? "Sidechain Multiband Compressor"
                                               : "Sidechain Multiband Dynamic Pro")
                          : "Effect " + juce::String(i);
        d.descriptiveName = namesake ? "LSP " + d.name + " " + variants[i % 4] + " x8 [VST]" : d.name;
        d.fileOrIdentifier = "/usr/lib/vst/suite/effect-" + juce::String(i) + ".so";
        d.uniqueId = d.deprecatedUid = 1000 + i;
        d.pluginFormatName = "VST";
        list.add(d);
    }
    return list;
}

void BM_SlotListTexts(benchmark::State& state)
{
    const bool toldApart = state.range(0) != 0;
    const auto list = makeList();
    for (auto _ : state)
    {
        const auto distinctions = toldApart ? PluginTwins::distinctions(list) : juce::StringArray();
        for (int j = 0; j < list.size(); ++j)
            benchmark::DoNotOptimize(PluginChoiceModel::getItemText(list[j], distinctions[j]));
    }
    state.SetLabel(toldApart ? "told apart" : "names alone");
}
BENCHMARK(BM_SlotListTexts)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_BrowserNameColumnPaint(benchmark::State& state)
{
    const bool toldApart = state.range(0) != 0;
    juce::KnownPluginList known;
    for (const auto& d : makeList())
        known.addType(d);
    std::set<juce::String> hidden;
    PluginListModel model(hidden);
    model.addKnownList(known);
    for (auto _ : state)
        for (int row = 0; row < rowsOnScreen; ++row)
        {
            if (toldApart)
            {
                benchmark::DoNotOptimize(model.getNameText(row));
                continue;
            }
            juce::PluginDescription d; // as the column was painted before
            model.getDescription(row, d);
            benchmark::DoNotOptimize(d.name);
        }
    state.SetLabel(toldApart ? "told apart" : "names alone");
}
BENCHMARK(BM_BrowserNameColumnPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
} // namespace
