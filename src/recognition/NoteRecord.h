#pragma once

#include "core/FixedCapacityVector.h"
#include "recognition/NoteHarmonic.h"

#include <cstdint>

// One sounding note with the pitches of its newest frames. A plain value: it holds everything inline, so
// copying a record never allocates.
struct NoteRecord
{
    static constexpr int ringSize = 20;
    static constexpr int maxHarmonics = 11;
    using Harmonics = FixedCapacityVector<NoteHarmonic, (std::size_t)maxHarmonics>;

    // Begins a note: one frame old, every ring entry holding the start pitch.
    void start(int channel, int note, int velocity, float pitch);

    // Records one frame's pitch; follows the reference pitch over the first 50 ms and then watches the 20 ms
    // mean for a bend.
    void updatePitch(float pitch, float framePeriodMs);

    // Sum of the newest count ring entries, newest first; 0 for count <= 0, at most the whole ring.
    float sumRecentPitches(int count) const;

    // Writes the pitch into the next ring slot.
    void pushPitch(float pitch);

    int32_t frames = 0;
    bool active = false;
    bool bending = false;
    float referencePitch = 0.0f; // fractional MIDI note
    int32_t channel = 1;
    int32_t note = 0;
    int32_t velocity = 0;
    int32_t stringIndex = -1; // -1: no string
    float pitchRing[ringSize] = {};
    int32_t ringIndex = 0; // slot of the newest entry
    float brightness = 0.0f;
    float loudness = 0.0f;
    Harmonics harmonics;
};

// Frames that a window of ms milliseconds spans at a frame period, floor(ms / period + 0.5) in single
// precision, kept within the ring (0 .. NoteRecord::ringSize).
int framesInWindow(float ms, float framePeriodMs);
