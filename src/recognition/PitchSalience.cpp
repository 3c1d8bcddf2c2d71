/*
 * Turns a spectrum into ranked harmonic candidates in five steps. A summation kernel chosen by bin
 * width fills the slot salience, and local maxima over the note window become peaks sorted by
 * strength. Each peak then becomes a scored candidate, the optional interval check zeroes
 * ambiguous ones, and candidates with positive strength are ranked. analyse runs these steps in
 * order after clearing both lists, so a bin width that fits no kernel leaves them empty.
 */
#include "recognition/HarmonicAnalyser.h"

#include "dsp/PitchHelpers.h"
#include "recognition/StableOrder.h"

#include <algorithm>
#include <cmath>

namespace
{
bool near(double value, double target)
{
    // Bin widths match within 0.001, so 2.9301 still selects sumHarmonics48k.
    return std::fabs(value - target) <= 0.001;
}
} // namespace

float HarmonicAnalyser::slotValue(int s) const
{
    // Out-of-range slots and a kernel that did not run both read as 0, so a missing neighbour
    // never blocks a peak.
    return kernelRan && s >= 0 && s < slots ? slotSalience[s] : 0.0f;
}

bool HarmonicAnalyser::runSummationKernel()
{
    // Only these four widths have a kernel; any other width clears kernelRan.
    if (near(binWidth, 5.383) || near(binWidth, 2.691))
        sumHarmonics44k();
    else if (near(binWidth, 2.93) || near(binWidth, 5.859))
        sumHarmonics48k();
    else
        kernelRan = false; // no kernel fits: the slot tables say nothing about this spectrum
    return kernelRan;
}

int HarmonicAnalyser::findSaliencePeaks(SaliencePeak* peaks) const
{
    // Local maxima over the four-octave window; every slot of a flat top is a peak.
    int count = 0;
    const int last = lowestNote + windowNotes - 1;
    for (int s = lowestNote; s <= last; ++s)
    {
        const float v = slotValue(s);
        // A slot equal to its neighbour still counts, so a flat top of three equal positive slots
        // yields three peaks.
        if (v > 0.0f && (s == 0 || !(slotValue(s - 1) > v)) && (s == last || !(slotValue(s + 1) > v)))
            peaks[count++] = {v, slotFundamental[s]};
    }
    // The sort is stable, so equally strong peaks keep their slot order.
    stableSortInPlace(peaks, peaks + count, strongerSaliencePeak);
    return count;
}

void HarmonicAnalyser::buildCandidates(const SaliencePeak* peaks, int count)
{
    struct PitchClassBest
    {
        float salience;
        int note;
    };
    PitchClassBest pitchClassBest[12];
    for (PitchClassBest& best : pitchClassBest)
        best = {-1.0f, -1};

    float pitches[windowNotes];
    int notes[windowNotes];
    // At most windowNotes peaks are used, matching the size of the local arrays.
    count = std::min(count, int(windowNotes));
    for (int i = 0; i < count; ++i)
    {
        const float hz = float(double(peaks[i].fundamental) * binWidth);
        pitches[i] = frequencyToNote(hz);
        notes[i] = int(std::floor(pitches[i] + 0.5f));
        // Every pitch class keeps the note with the highest weighted salience; this pass ends
        // before any candidate is built, so each candidate sees its class's final best.
        const float weighted = noteWeight[notes[i]] * peaks[i].salience;
        PitchClassBest& best = pitchClassBest[notes[i] % 12];
        if (weighted > best.salience)
            best = {weighted, notes[i]};
    }

    candidates.clear();
    for (int i = 0; i < count && !candidates.full(); ++i)
    {
        HarmonicCandidate& c = candidates.append();
        c.strength = 0.0f;
        c.fundamental = peaks[i].fundamental;
        c.pitch = pitches[i];
        c.note = notes[i];
        c.hitCount = 0;
        c.noteCount = 1;
        c.pitchClassNote = pitchClassBest[notes[i] % 12].note;
        // Zeroed before scoring so that no amplitude already in the slot enters the score.
        for (float& a : c.peakAmplitude)
            a = 0.0f;
        scoreHarmonicSeries(c, noteWeight[c.note]);
    }
}

void HarmonicAnalyser::rankCandidates()
{
    rankedCandidates.clear();
    // Only positive strength is ranked, so candidates zeroed by the interval check drop out here;
    // the ranked pointers point into candidates and last only until it is next cleared.
    for (HarmonicCandidate& c : candidates)
        if (c.strength > 0.0f)
            rankedCandidates.push_back(&c);
    stableSortInPlace(rankedCandidates.data(), rankedCandidates.data() + rankedCandidates.size(),
                      strongerCandidate);
}

void HarmonicAnalyser::analyse()
{
    candidates.clear();
    rankedCandidates.clear();
    if (!runSummationKernel())
        return;

    SaliencePeak peaks[windowNotes];
    const int count = findSaliencePeaks(peaks);
    buildCandidates(peaks, count);
    // Runs after every candidate exists, since the pairs compare candidates with each other.
    if (resolveAmbiguities)
        resolveIntervalAmbiguities(*intervalTable, logSpectrum, 0.65f);
    rankCandidates();
}

void HarmonicAnalyser::resolveIntervalAmbiguities(IntervalTable& scratch, const float* log, float x)
{
    for (const HarmonicCandidate& c : candidates)
        fillIntervalRow(scratch, log, c.note, c.harmonicBins + 1, std::max(c.harmonicCount - 1, 0));
    resolvePairs(
        scratch, log, x, candidates.size(), [&](int i) { return candidates[i].note; },
        [&](int i) { candidates[i].strength = 0.0f; });
}
