/*
 * Pulls stereo blocks from the wrapped processor in pieces of at most maxBlock frames. It
 * interleaves them and stretches them through one two-channel TimeStretcher into an interleaved
 * ring, from which read pops the frames asked for. Tempos close to 1 push the input into the ring
 * unchanged. The lock is held for the whole of read, so setTempo waits for any read that is
 * running.
 */
#include "engine/media/TempoChangeProcessor.h"

#include <algorithm>

namespace
{
// Room for the sequences that one piece of input can complete at the slowest tempo worth playing.
constexpr int stretchedFrames = 100000;
} // namespace

TempoChangeProcessor::TempoChangeProcessor(Processor* wrappedProcessor, int sampleRate, int maxBlockSize)
    : ChainedProcessor(wrappedProcessor), maxBlock(std::max(1, maxBlockSize))
{
    // A rate of 0 or below falls back to the wrapped processor's rate, or to 0 when nothing is
    // wrapped. A rate of 0 leaves the stretcher unprepared, so its process writes nothing.
    rate = sampleRate > 0 ? sampleRate : (wrapped != nullptr ? wrapped->getSampleRate() : 0);
    leftIn.allocate((size_t)maxBlock, true);
    rightIn.allocate((size_t)maxBlock, true);
    interleaved.resize((size_t)(2 * maxBlock));
    stretched.resize((size_t)(2 * stretchedFrames));
    stretcher.setSampleRate(rate);
    stretcher.setTempo(tempo);
    stretcher.recompute();
}

void TempoChangeProcessor::setTempo(float newTempo)
{
    const juce::ScopedLock sl(lock);
    stretcher.setTempo(newTempo);
    // The stretcher ignores tempos that are not positive finite numbers, so reading the value back
    // keeps tempo equal to the one really in use.
    tempo = (float)stretcher.getTempo();
    stretcher.recompute();
}

float TempoChangeProcessor::getTempo()
{
    const juce::ScopedLock sl(lock);
    return tempo;
}

int TempoChangeProcessor::getSampleRate()
{
    const juce::ScopedLock sl(lock);
    return rate;
}

int TempoChangeProcessor::read(float** channels, int numChannels, int numSamples)
{
    const juce::ScopedLock sl(lock);
    if (numSamples <= 0)
        return 0;

    const bool stretching = tempo > 1.001f || tempo < 0.999f;
    // The ring stores two samples per frame, hence the limit of 2 x numSamples.
    for (int refills = 0; ring.size() < (size_t)(2 * numSamples) && refills < maxRefillsPerRead; ++refills)
    {
        const int piece = std::min(numSamples, maxBlock);
        float* in[2] = {leftIn.get(), rightIn.get()};
        const int got = wrapped != nullptr ? wrapped->read(in, 2, piece) : 0;
        // If the wrapped processor gives nothing, read returns 0 and leaves the output untouched,
        // even when the ring still holds audio.
        if (got <= 0)
            return 0;

        const int frames = std::min(got, piece);
        if (stretching)
        {
            for (int i = 0; i < frames; ++i)
            {
                interleaved[(size_t)(2 * i)] = leftIn[i];
                interleaved[(size_t)(2 * i + 1)] = rightIn[i];
            }
            const int produced =
                stretcher.process(interleaved.data(), frames, stretched.data(), stretchedFrames);
            for (int i = 0; i < 2 * produced; ++i)
                ring.push(stretched[(size_t)i]);
        }
        else
        {
            for (int i = 0; i < frames; ++i)
            {
                ring.push(leftIn[i]);
                ring.push(rightIn[i]);
            }
        }
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const float l = ring.pop();
        const float r = ring.pop();
        if (numChannels > 0 && channels[0] != nullptr)
            channels[0][i] = l;
        if (numChannels > 1 && channels[1] != nullptr)
            channels[1][i] = r;
        for (int ch = 2; ch < numChannels; ++ch)
            if (channels[ch] != nullptr)
                channels[ch][i] = 0.0f;
    }
    return numSamples;
}

double TempoChangeProcessor::getPositionSeconds()
{
    const juce::ScopedLock sl(lock);
    if (wrapped == nullptr || rate < 1)
        return 0.0;

    const double heldFrames = stretcher.getStoredInputFrames() + (double)ring.size() / 2.0;
    // For example, with no stored input, 8820 ring samples (4410 frames) at 44100 Hz and tempo 2,
    // a wrapped position of 10 s gives 10 - 0.1 x 2 = 9.8 s.
    return wrapped->getPositionSeconds() - heldFrames / rate * tempo;
}
