// What shortening a chosen item costs the box that paints it: each item of a box of 200 plug-ins (variants
// of long names, each with a copy in a second folder, as Debian's LSP set with copies), fitted as the
// narrow box beside "Show" fits its chosen item, among the others. Most read apart at once; the copies of
// the long names need runs from their middle and the squeeze.

#include "hosting/PluginTwins.h"
#include "ui/toolkit/NamesakeText.h"

#include <benchmark/benchmark.h>

namespace
{
// A file name as the suite's: long words cut to two letters, the variant to its letters ("sc-mb-co-lr").
juce::String fileOf(const juce::String& name, const juce::String& variant)
{
    juce::StringArray words;
    for (const auto& word : juce::StringArray::fromTokens(name.toLowerCase(), false))
        words.add(word.length() > 8 ? word.substring(0, 2) : word);
    const auto letters = variant == "LeftRight" ? "lr" : variant == "MidSide" ? "ms" : variant.toLowerCase();
    return words.joinIntoString("-") + "-" + letters;
}

juce::StringArray boxItems()
{
    const char* names[] = {"Sidechain Multiband Compressor",
                           "Sidechain Multiband Dynamic Pro",
                           "Sidechain Multiband Expander",
                           "Sidechain Multiband Gate",
                           "Multiband Compressor",
                           "Multiband Expander",
                           "Sidechain Compressor",
                           "Sidechain Expander",
                           "Graphic Equalizer",
                           "Parametric Equalizer",
                           "Impulse Responses",
                           "Delay Compensator",
                           "Artistic Delay",
                           "Loudness Compensator",
                           "Mixer x8",
                           "Phase Detector",
                           "Oscillator",
                           "Limiter",
                           "Sidechain Limiter",
                           "Trigger",
                           "Room Builder",
                           "Crossover",
                           "Surge Filter",
                           "Spectrum Analyzer",
                           "Latency Meter"};
    const char* variants[] = {"LeftRight", "MidSide", "Mono", "Stereo"};
    juce::StringArray items{"None"};
    for (const auto* name : names)
        for (const auto* variant : variants)
            for (const auto* folder : {"lsp-plugins", ".vst"})
                items.add(juce::String(name) + ", " + folder + "/" + fileOf(name, variant) + ".so (VST)");
    return items;
}

void BM_BoxItemFit(benchmark::State& state)
{
    const auto items = boxItems();
    const juce::Font font(juce::Font::getDefaultSansSerifFontName(), 16.0f, juce::Font::plain);
    const float width = 83.0f;
    NamesakeText::fit(items[1], 0, font, width, items); // the face loaded
    for (auto _ : state)
        for (const auto& item : items)
        {
            const int kept = PluginTwins::keptLengthOf(item, item.fromFirstOccurrenceOf(",", true, false));
            benchmark::DoNotOptimize(
                NamesakeText::fit(item, kept, font, width / 0.7f + 1.0f, items, width / 0.5f + 1.0f));
        }
    state.SetItemsProcessed(state.iterations() * items.size());
}
BENCHMARK(BM_BoxItemFit)->Unit(benchmark::kMillisecond);
} // namespace
