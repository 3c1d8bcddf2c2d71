/*
 * Maps a sample rate to the recogniser's base rate within 200 Hz of a nominal rate, and builds the
 * texts that report a refused rate.
 */
#include "recognition/SupportedSampleRates.h"

#include <cmath>
#include <cstdlib>

namespace
{
bool near(int rate, int nominal)
{
    // The bound is inclusive: 44300 counts as 44100, but 44301 does not.
    return std::abs(rate - nominal) <= 200;
}
} // namespace

int recognitionBaseRate(int sampleRate)
{
    // 88200 scales 44100's windows, while 96000 and 192000 scale 48000's.
    if (near(sampleRate, 44100) || near(sampleRate, 88200))
        return 44100;
    if (near(sampleRate, 48000) || near(sampleRate, 96000) || near(sampleRate, 192000))
        return 48000;
    return 0;
}

bool isSupportedSampleRate(double sampleRate)
{
    // Non-finite and huge rates are refused before the int cast. A rate of 44100.4 rounds to
    // 44100.
    return std::isfinite(sampleRate) && std::abs(sampleRate) < 1.0e9 &&
           recognitionBaseRate((int)std::floor(sampleRate + 0.5)) != 0;
}

juce::String supportedSampleRatesAdvice()
{
    return "Use 44.1, 48, 88.2, 96 or 192 kHz";
}

juce::String sampleRateText(double sampleRate)
{
    // A rate outside that range, or NaN, is printed as given rather than rounded.
    const bool whole = std::isfinite(sampleRate) && std::abs(sampleRate) < 1.0e15;
    return (whole ? juce::String((juce::int64)std::floor(sampleRate + 0.5)) : juce::String(sampleRate)) +
           " Hz";
}

juce::String unsupportedSampleRateText(double sampleRate)
{
    return "Sample rate " + sampleRateText(sampleRate) + " is not supported, so no notes are recognised. " +
           supportedSampleRatesAdvice() + ".";
}
