#pragma once

#include <cstdint>

// A voice of a sampled engine: plays one looped recording of a 16-bit waveform table at a fixed-point
// rate, under an envelope that decays by a constant factor per sample, at a fixed stereo placement.
//
// Threading: plain data owned by its engine; next and pan run on the audio thread and allocate nothing.
struct LoopedVoice
{
    int32_t step;     // 16.16 fixed-point waveform samples per output sample
    int32_t fraction; // low 16 bits significant
    int32_t position;
    int32_t end; // the last position played before jumping back by loopLength
    int32_t loopLength;
    float envelope;
    float envelopeFactor; // per sample
    float leftGain, rightGain;
    int32_t note;

    /** Moves one output sample on and answers the interpolated table value under the envelope, which
        then decays by one sample. Reads table at position and position + 1. */
    float next(const int16_t* table)
    {
        fraction += step;
        position += fraction >> 16;
        fraction &= 0xFFFF;
        while (position > end)
            position -= loopLength;
        const int32_t a = table[position];
        const int32_t b = table[position + 1];
        const int32_t x = a + (((b - a) * fraction) >> 16);
        const float y = (float)x * envelope * (1.0f / 32768.0f);
        envelope *= envelopeFactor;
        return y;
    }

    /** Places the voice: gain per side on average, moved to the right by spread per key above 60. */
    void pan(float gain, float spread, float key)
    {
        rightGain = gain + gain * spread * (key - 60.0f);
        leftGain = 2.0f * gain - rightGain;
    }
};
