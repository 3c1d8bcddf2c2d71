/*
 * Runs a voice's amplitude envelope as a stage machine. start copies the region's settings plus
 * their velocity tracking and enters the delay stage. enter computes each stage's sample count and
 * per-sample slope, falling through stages of zero length, and advance steps the level linearly
 * until the count runs out. Sustain has no count and holds until release or fadeOut; counts use
 * the rate set by setSampleRate.
 */
#include "instruments/sfz/SFZAmpEnvelope.h"

#include <algorithm>

namespace
{
// A release of 0 or less still ramps down over 10 ms instead of cutting to 0.
constexpr double defaultReleaseSeconds = 0.01;
// About three weeks at 44.1 kHz: longer stages from a file's settings are held there.
constexpr double longestStage = 1.0e11;
} // namespace

void SFZAmpEnvelope::start(const SFZEnvelopeParameters& settings, const SFZEnvelopeParameters& tracking,
                           float velocity)
{
    parameters = settings;
    parameters.delay += velocity * tracking.delay;
    parameters.attack += velocity * tracking.attack;
    parameters.hold += velocity * tracking.hold;
    parameters.decay += velocity * tracking.decay;
    parameters.release += velocity * tracking.release;
    parameters.sustain += velocity * tracking.sustain;
    // Clamped to 0..100 percent; NaN also becomes 0 because the comparison fails.
    parameters.sustain = parameters.sustain > 0.0f ? std::min(parameters.sustain, 100.0f) : 0.0f;
    enter(delaySegment);
}

void SFZAmpEnvelope::release()
{
    if (segment != doneSegment)
        enter(releaseSegment);
}

void SFZAmpEnvelope::fadeOut(double seconds)
{
    if (segment == doneSegment)
        return;
    segment = releaseSegment;
    // At least one sample, so the slope never divides by zero.
    remaining = std::max<int64_t>(1, samplesFor(seconds));
    slope = -level / (float)remaining;
}

int64_t SFZAmpEnvelope::samplesFor(double seconds) const
{
    const double n = seconds * sampleRate;
    // Zero, negative or NaN times give 0 samples, which makes enter skip the stage; the +0.5
    // rounds, so 0.01 s at 44100 is 441.
    return n > 0.0 ? (int64_t)(std::min(n, longestStage) + 0.5) : 0;
}

void SFZAmpEnvelope::enter(Segment next)
{
    // Stages fall through: with delay, attack, hold and decay all 0 and sustain 50, the envelope
    // lands directly in sustain at level 0.5.
    segment = next;
    slope = 0.0f;
    switch (segment)
    {
    case delaySegment:
        if ((remaining = samplesFor(parameters.delay)) > 0)
        {
            level = 0.0f;
            return;
        }
        [[fallthrough]];
    case attackSegment:
        segment = attackSegment;
        if ((remaining = samplesFor(parameters.attack)) > 0)
        {
            // Start 20 over 100 samples gives level 0.2 and slope 0.008.
            level = parameters.start > 0.0f ? std::min(parameters.start, 100.0f) / 100.0f : 0.0f;
            slope = (1.0f - level) / (float)remaining;
            return;
        }
        [[fallthrough]];
    case holdSegment:
        segment = holdSegment;
        level = 1.0f;
        if ((remaining = samplesFor(parameters.hold)) > 0)
            return;
        [[fallthrough]];
    case decaySegment:
        segment = decaySegment;
        level = 1.0f;
        if ((remaining = samplesFor(parameters.decay)) > 0)
        {
            // Sustain 50 over 1000 samples gives slope -0.0005 from level 1.
            slope = (parameters.sustain / 100.0f - 1.0f) / (float)remaining;
            return;
        }
        [[fallthrough]];
    case sustainSegment:
        segment = sustainSegment;
        if (parameters.sustain > 0.0f)
        {
            level = parameters.sustain / 100.0f;
            // The negative count makes advance leave the level alone until release or fadeOut.
            remaining = -1;
            return;
        }
        [[fallthrough]];
    case releaseSegment:
        segment = releaseSegment;
        remaining = std::max<int64_t>(
            1, samplesFor(parameters.release > 0.0f ? (double)parameters.release : defaultReleaseSeconds));
        // The slope is taken from the current level, so a release during the attack ramps down
        // from wherever it was.
        slope = -level / (float)remaining;
        return;
    case doneSegment:
        level = 0.0f;
        remaining = 0;
        return;
    }
}

void SFZAmpEnvelope::advance()
{
    // Done and sustain stages do not move.
    if (segment == doneSegment || remaining < 0)
        return;
    level += slope;
    // Release leads to done; other stages go to the next enum value, which enter may skip again.
    if (--remaining <= 0)
        enter(segment == releaseSegment ? doneSegment : (Segment)(segment + 1));
}
