/*
 * Keeps a note's pitch history in a 20-slot ring and derives its reference pitch and its bend flag
 * from window means over that ring.
 */
#include "recognition/NoteRecord.h"

#include <cmath>

int framesInWindow(float ms, float framePeriodMs)
{
    // At a 10 ms period, 50 ms gives floor(5.5) = 5 frames and 20 ms gives 2.
    const float frames = std::floor(ms / framePeriodMs + 0.5f);
    // A negative or NaN period gives no window; a zero period an endless one, clamped like any long window.
    if (!(frames > 0.0f))
        return 0;
    return frames < (float)NoteRecord::ringSize ? (int)frames : NoteRecord::ringSize;
}

void NoteRecord::start(int newChannel, int newNote, int newVelocity, float pitch)
{
    frames = 1;
    active = true;
    bending = false;
    referencePitch = pitch;
    channel = newChannel;
    note = newNote;
    velocity = newVelocity;
    stringIndex = 0;
    brightness = 0.0f;
    loudness = 0.0f;

    // Filling the whole ring with the start pitch keeps early window means from picking up stale
    // slots.
    for (int i = 0; i < ringSize; ++i)
        pushPitch(pitch);

    harmonics.clear();
}

void NoteRecord::updatePitch(float pitch, float framePeriodMs)
{
    pushPitch(pitch);

    const int longWindow = framesInWindow(50.0f, framePeriodMs);
    const int shortWindow = framesInWindow(20.0f, framePeriodMs);

    // During the first 50 ms the reference follows the window mean. After that only notes above 45
    // are watched, and once bending is set, only start clears it.
    if (frames <= longWindow)
    {
        referencePitch = sumRecentPitches(longWindow) / (float)longWindow;
    }
    else if (note > 45 && shortWindow > 0)
    {
        if (std::abs(sumRecentPitches(shortWindow) / (float)shortWindow - referencePitch) > 0.33f)
            bending = true;
    }

    ++frames;
}

float NoteRecord::sumRecentPitches(int count) const
{
    if (count > ringSize)
        count = ringSize;

    float sum = 0.0f;
    for (int k = 0; k < count; ++k)
        sum += pitchRing[((ringIndex - k) % ringSize + ringSize) % ringSize];
    return sum;
}

void NoteRecord::pushPitch(float pitch)
{
    ringIndex = ((ringIndex + 1) % ringSize + ringSize) % ringSize; // stays in the ring whatever it held
    pitchRing[ringIndex] = pitch;
}
