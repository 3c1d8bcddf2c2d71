#pragma once

#include <juce_core/juce_core.h>

// The names of a suite of plug-ins like Debian's LSP set, which the list benches describe: long names that
// share their start, each in four variants, and the suite's file names.
namespace LspLikeSuite
{
inline const char* const families[] = {"Sidechain Multiband Compressor",
                                       "Sidechain Multiband Dynamic Pro",
                                       "Sidechain Multiband Expander",
                                       "Sidechain Multiband Gate",
                                       "Multiband Compressor",
                                       "Multiband Expander",
                                       "Sidechain Compressor",
                                       "Sidechain Expander",
                                       "Graphic Equalizer x32",
                                       "Parametric Equalizer x16",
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
inline const char* const variants[] = {"LeftRight", "MidSide", "Mono", "Stereo"};
constexpr int familyCount = (int)(sizeof(families) / sizeof(families[0]));
constexpr int variantCount = (int)(sizeof(variants) / sizeof(variants[0]));

// A file name as the suite's: long words cut to two letters, the variant to its letters ("sc-mb-co-lr.so").
inline juce::String fileOf(const juce::String& name, int variant)
{
    const char* const letters[] = {"lr", "ms", "mono", "stereo"};
    juce::StringArray words;
    for (const auto& word : juce::StringArray::fromTokens(name.toLowerCase(), false))
        words.add(word.length() > 8 ? word.substring(0, 2) : word);
    return words.joinIntoString("-") + "-" + letters[variant] + ".so";
}
} // namespace LspLikeSuite
