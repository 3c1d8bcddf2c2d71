#pragma once

#include "recognition/FilterResult.h"

// Decides, for two notes a fourth, fifth, octave, octave and a fifth or two octaves apart,
// whether the spectrum is better explained by the lower or the upper one.
// Threading: pure functions over caller-owned data; used on the audio thread.

// Scratch of the interval test, indexed by MIDI note: the summed log spectrum over a note's
// harmonic bins and the bins themselves (0 past the end of a note's list). Large (100 KB):
// keep one preallocated and pass it in.
struct IntervalTable
{
    static constexpr int notes = 128;
    static constexpr int columns = 200;

    float energy[notes];
    int32_t harmonicBins[notes][columns];
};

// Clears row note and fills it with count bins; its energy is the log spectrum summed over them.
void fillIntervalRow(IntervalTable& table, const float* logSpectrum, int note, const int32_t* bins,
                     int count);

// Probability (0..1) that note a rather than note b is the played one; 0.5 for other intervals.
float lowerNoteProbability(const IntervalTable& table, const float* logSpectrum, int a, int b);

// Pairwise test over the result's notes; zeroes the strength of each loser.
void resolveIntervalAmbiguities(IntervalTable& scratch, const float* logSpectrum, float threshold,
                                FilterResult& result);

// The pairwise step shared by both forms: for every pair i < j of the notes, zeroes the strength
// of j when p > threshold and of i when 1 - threshold > p.
template <typename NoteOf, typename Zero>
void resolvePairs(const IntervalTable& table, const float* logSpectrum, float threshold, int count,
                  NoteOf noteOf, Zero zeroStrength)
{
    const float lowerBar = 1.0f - threshold;
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j)
        {
            const float p = lowerNoteProbability(table, logSpectrum, noteOf(i), noteOf(j));
            if (p > threshold)
                zeroStrength(j);
            else if (lowerBar > p)
                zeroStrength(i);
        }
}
