// What shortening a chosen item costs the box that paints it: each item of a box of 200 plug-ins (variants
// of long names, each with a copy in a second folder, as Debian's LSP set with copies), fitted as the
// narrow box beside "Show" fits its chosen item, among the others. Most read apart at once; the copies of
// the long names need runs from their middle and the squeeze.

#include "LspLikeSuite.h"
#include "hosting/PluginTwins.h"
#include "ui/toolkit/NamesakeText.h"

#include <benchmark/benchmark.h>

namespace
{
juce::StringArray boxItems()
{
    using namespace LspLikeSuite;
    juce::StringArray items{"None"};
    for (const auto* name : families)
        for (int variant = 0; variant < variantCount; ++variant)
            for (const auto* folder : {"lsp-plugins", ".vst"})
                items.add(juce::String(name) + ", " + folder + "/" + fileOf(name, variant) + " (VST)");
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
