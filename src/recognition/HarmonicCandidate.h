#pragma once

#include <cstdint>

// One pitch hypothesis of a harmonic analysis pass: a single note, or a combination of notes
// made by the note combination search. Large (two 1024-entry chain arrays), so it is passed by
// reference and kept in preallocated storage; no field is initialised by construction, each is
// written by the step that owns it before it is read.
//
// Threading: audio thread only, owned by the recogniser's HarmonicAnalyser.
struct HarmonicCandidate
{
    static constexpr int bins = 1024;
    static constexpr int labels = 200;
    static constexpr int maxHarmonicBins = 200;

    int32_t chainLink[bins];               // next lower bin of the chain through each bin, 0 for none
    float chainAmplitude[bins];            // amplitude accumulated along the best chain into each bin
    float peakAmplitude[labels];           // weighted amplitude taken from each peak region, by label
    int32_t hitPeaks[labels];              // labels of the regions hit, in harmonic order
    float strength;                        // sum of the weighted harmonic amplitudes
    float fundamental;                     // fundamental spacing in bins (0 for a combination)
    float pitch;                           // fractional MIDI note (0 for a combination)
    int32_t note;                          // rounded MIDI note (0 for a combination)
    int32_t hitCount;                      // entries used in hitPeaks
    int32_t noteCount;                     // single notes in the record
    int32_t pitchClassNote;                // strongest weighted salience peak of the note's pitch class
    int32_t harmonicBins[maxHarmonicBins]; // entry 0 is bin 0, then the fundamental and harmonics
    int32_t harmonicCount;                 // entries used in harmonicBins, entry 0 included
};

// The order of the ranked candidates: strictly stronger first.
inline bool strongerCandidate(const HarmonicCandidate* a, const HarmonicCandidate* b)
{
    return a->strength > b->strength;
}
