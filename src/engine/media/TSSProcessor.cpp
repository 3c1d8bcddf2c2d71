/*
 * Splits each hop of input into a steady and a transient spectrum and, when built with synthesis,
 * turns both back into one hop of signal each. analyse copies a hop into scratch and transforms it
 * into inputSpectrum. read and getTransient each classify that spectrum into steadySpectrum and
 * transientSpectrum, then synthesise both through their own FrameTransform, or without synthesis
 * write the steady magnitudes. analyse must run before each read or getTransient, since both work
 * from the latest input spectrum.
 */
#include "engine/media/TSSProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float deviationScale = 0.785398163397448f; // pi / 4 radians per unit of threshold
constexpr float biasK1 = 1.5f;
constexpr float biasK2 = 0.5f;
constexpr float defaultThreshold = 1.0f;
} // namespace

// hopCount is capped at the frame length, so a hop of 4096 with a 2048 frame becomes 2048. The
// classifier sees frameLength / 2 + 1 bins, which is 1025 for 2048.
TSSProcessor::TSSProcessor(int rate, bool withSynthesis, uint32_t frameLength, uint32_t hop)
    : sampleRate(rate), hopCount(std::min(hop, frameLength)), inputSpectrum(frameLength),
      steadySpectrum(frameLength), transientSpectrum(frameLength), steadySignal(hopCount),
      transientSignal(hopCount), scratch(hopCount), analysis(frameLength, hopCount),
      classifier(frameLength / 2 + 1, defaultThreshold, deviationScale, biasK1, biasK2)
{
    if (withSynthesis)
    {
        steadySynthesis = std::make_unique<FrameTransform>(frameLength, hopCount);
        transientSynthesis = std::make_unique<FrameTransform>(frameLength, hopCount);
    }
}

void TSSProcessor::setThreshold(float x)
{
    classifier.setThreshold(x);
}

void TSSProcessor::analyse(const float* samples, int count)
{
    // Count is clamped into 0..hopCount. With a hop of 512, a count of 300 copies 300 samples and
    // zeroes the other 212, and a negative count gives a frame of silence.
    const uint32_t taken = (uint32_t)std::clamp(count, 0, (int)hopCount);
    if (taken > 0)
        std::memcpy(scratch.getData(), samples, sizeof(float) * taken);
    std::fill(scratch.getData() + taken, scratch.getData() + hopCount, 0.0f);
    analysis.analyse(scratch.getData(), inputSpectrum);
}

int TSSProcessor::writeSteadyMagnitudes(float* output, int count) const
{
    const int n = std::min(count, (int)steadySpectrum.count);
    for (int i = 0; i < n; ++i)
        output[i] = std::abs(steadySpectrum.magnitudes[(size_t)i]);
    return n;
}

int TSSProcessor::read(float** channels, int numChannels, int numSamples)
{
    // Classification runs before the argument check, so even a call with no channels or no samples
    // classifies the current frame.
    classifier.classify(inputSpectrum, steadySpectrum, transientSpectrum);
    if (numChannels < 1 || numSamples <= 0)
        return 0;

    if (steadySynthesis != nullptr && transientSynthesis != nullptr)
    {
        steadySynthesis->synthesise(steadySpectrum, steadySignal);
        transientSynthesis->synthesise(transientSpectrum, transientSignal);
        const int n = std::min(numSamples, (int)hopCount);
        std::memcpy(channels[0], steadySignal.getData(), sizeof(float) * (size_t)n);
        if (numChannels > 1)
            std::memcpy(channels[1], transientSignal.getData(), sizeof(float) * (size_t)n);
        return n;
    }

    // Without synthesis, the count returned is the smaller of numSamples and the spectrum's bin
    // count.
    int n = writeSteadyMagnitudes(channels[0], numSamples);
    if (numChannels > 1)
        n = writeSteadyMagnitudes(channels[1], numSamples);
    return n;
}

int TSSProcessor::getTransient(float* output, int count)
{
    classifier.classify(inputSpectrum, steadySpectrum, transientSpectrum);
    if (count <= 0)
        return 0;

    if (steadySynthesis != nullptr && transientSynthesis != nullptr)
    {
        steadySynthesis->synthesise(steadySpectrum, steadySignal);
        transientSynthesis->synthesise(transientSpectrum, transientSignal);
        const int n = std::min(count, (int)hopCount);
        std::memcpy(output, transientSignal.getData(), sizeof(float) * (size_t)n);
        return n;
    }
    return writeSteadyMagnitudes(output, count);
}
