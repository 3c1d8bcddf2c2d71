/*
 * Implements the splice-and-crossfade stretch. feed fills inputBuffer up to its capacity, first
 * dropping the input that the previous sequence skipped. Each full buffer lets writeSequence
 * crossfade the saved tail into the input at the best seek offset, copy the rest of a sequence,
 * and keep the next O frames as the new tail. The fractional skip carries over between sequences,
 * so the average advance stays S x tempo. setSampleRate and setTempo take effect only after
 * recompute, and process writes nothing until recompute has run with a rate above 0.
 */
#include "engine/media/TimeStretcher.h"

#include <algorithm>
#include <cmath>
#include <cstring>

TimeStretcher::TimeStretcher(int numChannels) : channels(std::max(1, numChannels)) {}

void TimeStretcher::setTempo(double newTempo)
{
    if (std::isfinite(newTempo) && newTempo > 0.0)
        tempo = newTempo;
}

void TimeStretcher::setSampleRate(int rate)
{
    sampleRate = std::max(0, rate);
}

void TimeStretcher::recompute()
{
    if (sampleRate == 0)
        return;

    // At 44100 Hz: S = 1323, O = floor(1323 x 0.19) = 251 and K = 132, so the buffer holds 1706
    // frames.
    sequenceFrames = sampleRate * sequenceMs / 1000;
    overlapFrames = (int)std::floor(sequenceFrames * overlapFraction);

    crossfadeOn = overlapFrames > 0;
    if (crossfadeOn)
    {
        tail.resize((size_t)(overlapFrames * channels), 0.0f); // new frames are silent
        ramp.resize((size_t)overlapFrames);
        for (int i = 0; i < overlapFrames; ++i)
            ramp[(size_t)i] = (float)i / (float)overlapFrames;
    }

    seekFrames = overlapFrames >= 2 ? seekMs * sampleRate / 1000 : 0;
    seekOn = crossfadeOn && seekFrames > 0;
    if (seekOn)
    {
        seekWeights.resize((size_t)(overlapFrames - 1));
        for (int i = 1; i < overlapFrames; ++i)
            seekWeights[(size_t)(i - 1)] = (float)(i * (overlapFrames - i));
    }

    capacityFrames = overlapFrames + seekFrames + sequenceFrames;
    inputBuffer.resize((size_t)(capacityFrames * channels));

    // Any skip still owed is applied to what is stored. If the capacity has shrunk, stored frames
    // beyond it are dropped from the front.
    const int skipNow = (int)std::min<int64_t>(pendingSkip, storedFrames);
    dropStored(skipNow);
    pendingSkip -= skipNow;
    if (storedFrames > capacityFrames)
        dropStored(storedFrames - capacityFrames);

    nominalSkip = sequenceFrames * tempo;
}

void TimeStretcher::dropStored(int frames)
{
    if (frames <= 0)
        return;
    frames = std::min(frames, storedFrames);
    std::memmove(inputBuffer.data(), inputBuffer.data() + frames * channels,
                 sizeof(float) * (size_t)((storedFrames - frames) * channels));
    storedFrames -= frames;
}

int TimeStretcher::feed(const float* input, int numFrames)
{
    int used = 0;

    const int fromStored = (int)std::min<int64_t>(pendingSkip, storedFrames);
    dropStored(fromStored);
    pendingSkip -= fromStored;

    if (pendingSkip > 0)
    {
        const int fromInput = (int)std::min<int64_t>(pendingSkip, numFrames);
        pendingSkip -= fromInput;
        used += fromInput;
    }

    const int taken = std::min(capacityFrames - storedFrames, numFrames - used);
    if (taken > 0)
    {
        std::memcpy(inputBuffer.data() + storedFrames * channels, input + used * channels,
                    sizeof(float) * (size_t)(taken * channels));
        storedFrames += taken;
        used += taken;
    }
    return used;
}

int TimeStretcher::seekBestOffset() const
{
    const float* tailAfterFirst = tail.data() + channels;
    double best = -2147483648.0;
    int bestOffset = 0;

    for (int j = 0; j < seekFrames; ++j)
    {
        const float* in = inputBuffer.data() + (1 + j) * channels;
        double c = 0.0;
        for (int k = 0, m = 0; k < overlapFrames - 1; ++k)
            for (int ch = 0; ch < channels; ++ch, ++m)
                c += (double)in[m] * tailAfterFirst[m] * seekWeights[(size_t)k];
        if (c > best)
        {
            best = c;
            bestOffset = j;
        }
    }
    return bestOffset;
}

void TimeStretcher::writeSequence(float* output)
{
    const int S = sequenceFrames;
    const int O = overlapFrames;

    if (!crossfadeOn)
    {
        std::memcpy(output, inputBuffer.data(), sizeof(float) * (size_t)(S * channels));
    }
    else
    {
        const int P = seekOn ? seekBestOffset() : 0;
        const float* in = inputBuffer.data() + P * channels;

        for (int k = 0; k < O; ++k)
            for (int ch = 0; ch < channels; ++ch)
            {
                const size_t i = (size_t)(k * channels + ch);
                // This equals tail x (1 - r) + input x r, fading from the old tail into the new
                // input.
                output[i] = tail[i] - (tail[i] - in[i]) * ramp[(size_t)k];
            }

        std::memcpy(output + O * channels, in + O * channels, sizeof(float) * (size_t)((S - O) * channels));
        // The tail is the O frames just after the sequence, read from the same offset P, so the
        // next crossfade carries on from where this sequence ended.
        std::memcpy(tail.data(), in + S * channels, sizeof(float) * (size_t)(O * channels));
    }

    const double x = nominalSkip + fractionalSkip;
    const double whole = std::floor(x);
    // At tempo 1.5 with S = 1323 the skip is 1984.5. The first sequence drops 1984 frames and
    // carries 0.5, so the next one drops 1985.
    pendingSkip = (int64_t)whole;
    fractionalSkip = x - whole;
}

int TimeStretcher::process(const float* input, int numFrames, float* output, int maxOutputFrames)
{
    if (capacityFrames <= 0 || sequenceFrames <= 0)
        return 0;

    int written = 0;
    int offset = 0;
    for (;;)
    {
        offset += feed(input + offset * channels, numFrames - offset);
        // Output waits until the buffer is full, so the first sequence needs a full capacity of
        // input frames.
        if (storedFrames < capacityFrames)
            break;

        if (written + sequenceFrames > maxOutputFrames)
            break; // no room for a whole sequence: the rest of the input is dropped

        writeSequence(output + written * channels);
        written += sequenceFrames;
    }
    return written;
}
