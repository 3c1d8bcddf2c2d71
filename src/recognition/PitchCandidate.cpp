/*
 * Condenses an analyser candidate into a PitchCandidate by summing its peak energy and copying its
 * harmonic positions.
 */
#include "recognition/PitchCandidate.h"

#include <algorithm>

PitchCandidate::PitchCandidate(const HarmonicCandidate& c)
    : strength(c.strength), fundamental(c.fundamental), pitch(c.pitch), note(c.note),
      pitchClassNote(c.pitchClassNote)
{
    float sum = 0.0f;
    for (int i = 0; i < HarmonicCandidate::labels; ++i)
        sum += c.peakAmplitude[i] * c.peakAmplitude[i];
    energy = sum;

    // Harmonic bin 0 is skipped, so a candidate with 5 harmonics yields 4 positions taken from
    // harmonicBins[1] on; the count stays within 0..maxHarmonics.
    harmonicCount = std::clamp(c.harmonicCount - 1, 0, maxHarmonics);
    for (int i = 0; i < harmonicCount; ++i)
        harmonics[i] = float(c.harmonicBins[i + 1]);
}
