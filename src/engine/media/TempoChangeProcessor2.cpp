/*
 * Pops interleaved 16-bit pairs from a lock-free queue and scales them to floats in scratch. It
 * stretches them through a two-channel TimeStretcher and pushes the rounded 16-bit results into an
 * interleaved ring. process then splits that ring into the left and right outputs. The lock covers
 * all of process, so tempo changes wait for it to finish.
 */
#include "engine/media/TempoChangeProcessor2.h"

#include "dsp/DspHelpers.h"

#include <algorithm>
#include <cmath>

TempoChangeProcessor2::TempoChangeProcessor2(int sampleRate)
    : rate(std::max(0, sampleRate)), scratch((size_t)(2 * scratchFrames)),
      stretched((size_t)(2 * stretchedFrames))
{
    stretcher.setSampleRate(rate);
    stretcher.setTempo(tempo);
    stretcher.recompute();
}

int TempoChangeProcessor2::getSampleRate()
{
    const juce::ScopedLock sl(lock);
    return rate;
}

void TempoChangeProcessor2::setTempo(float newTempo)
{
    const juce::ScopedLock sl(lock);
    stretcher.setTempo(newTempo);
    tempo = (float)stretcher.getTempo();
    stretcher.recompute();
}

float TempoChangeProcessor2::getTempo()
{
    const juce::ScopedLock sl(lock);
    return tempo;
}

int16_t TempoChangeProcessor2::toInt16(float x)
{
    return floatToInt16(x);
}

int TempoChangeProcessor2::process(SampleQueue& input, int16_t* left, int16_t* right, int numFrames)
{
    const juce::ScopedLock sl(lock);
    if (numFrames <= 0)
        return 0;

    const bool stretching = tempo > 1.001f || tempo < 0.999f;
    int refills = 0;
    while (ring.size() < (size_t)(2 * numFrames) && refills < maxRefills)
    {
        // Whole frames only: a lone last sample is completed with silence.
        const int wanted = std::min(numFrames, scratchFrames);
        int frames = 0;
        int16_t sample = 0;
        while (frames < wanted && input.pop(sample))
        {
            // Scaling by 1 / 32768 maps -32768 to exactly -1.0, and a sample of 16384 becomes 0.5.
            scratch[(size_t)(2 * frames)] = (float)sample * (1.0f / 32768.0f);
            scratch[(size_t)(2 * frames + 1)] = input.pop(sample) ? (float)sample * (1.0f / 32768.0f) : 0.0f;
            ++frames;
        }
        // A queue that runs dry makes process return 0 before it writes any output.
        if (frames == 0)
            return 0;
        ++refills;

        if (stretching)
        {
            const int produced = stretcher.process(scratch.data(), frames, stretched.data(), stretchedFrames);
            for (int i = 0; i < 2 * produced; ++i)
                ring.push(toInt16(stretched[(size_t)i]));
        }
        else
        {
            // Passthrough still converts through float. Because the scaling is by a power of two,
            // the rounding given for toInt16 returns each sample unchanged.
            for (int i = 0; i < 2 * frames; ++i)
                ring.push(toInt16(scratch[(size_t)i]));
        }
    }

    for (int i = 0; i < numFrames; ++i)
    {
        const int16_t l = ring.pop();
        const int16_t r = ring.pop();
        if (left != nullptr)
            left[i] = l;
        if (right != nullptr)
            right[i] = r;
    }
    return numFrames * refills;
}
