#pragma once

#include "dsp/DspHelpers.h"
#include "recognition/FilterResult.h"
#include "recognition/HarmonicCandidate.h"
#include "recognition/HarmonicCandidateList.h"
#include "recognition/IntervalAmbiguity.h"

#include <cstdint>
#include <memory>
#include <vector>

// One local maximum of the semitone salience: its salience and fundamental in bins.
struct SaliencePeak
{
    float salience;
    float fundamental;
};

inline bool strongerSaliencePeak(const SaliencePeak& a, const SaliencePeak& b)
{
    return a.salience > b.salience;
}

// Names the notes present in one 1024-bin spectrum. One pass: segmentPeaks labels the peak
// regions, a spectral filter prepares peakSpectrum and the flags, and a pass entry (findNotes or
// findNotesTwoPass) runs the summation kernel, the salience step, the candidate scoring and the
// combination search into a FilterResult. The recogniser runs three passes per frame on one
// analyser; each pass replaces everything the previous one wrote.
//
// Threading: the constructor allocates all working storage (message thread). Every other
// operation runs on the audio thread of the owning recogniser, allocates nothing (the callers'
// lists must have room: FilterResult reserves its own, candidate pitches need 24) and takes no
// lock.
class HarmonicAnalyser
{
public:
    static constexpr int bins = spectrumFrameBins;
    static constexpr int slots = 90;
    static constexpr int labels = 200;
    static constexpr int windowNotes = 48;
    static constexpr int rankedLimit = 12;

    // noteWeight: the recogniser's 128 per-note weights, read on every pass; not owned.
    explicit HarmonicAnalyser(const float* noteWeight);

    // Pass set-up: stores the spectra and limits, resets the flags and labels the peak regions.
    void segmentPeaks(const float* input, const float* logSpectrum, int maxNotes, float threshold);

    // Pass entries: the single search (Peak and Onset filters) and the two-pass search with chain
    // rescoring and explained fractions (LogPeak filter).
    void findNotes(FilterResult& result);
    void findNotesTwoPass(FilterResult& result, std::vector<float>& candidatePitches, float* noteSalience);

    // Salience step: kernel by bin width, salience peaks of the 48-note window, up to 24 scored
    // candidates, the interval test when enabled, and the ranked list.
    void analyse();

    // The steps of analyse. runSummationKernel: the kernel that fits binWidth; false when none
    // does. findSaliencePeaks: the window's salience peaks, strongest first, into room for 48.
    // buildCandidates: up to 24 scored candidates from sorted peaks. rankCandidates: the
    // candidates with strength above 0, strongest first.
    bool runSummationKernel();
    int findSaliencePeaks(SaliencePeak* peaks) const;
    void buildCandidates(const SaliencePeak* peaks, int count);
    void rankCandidates();
    void resolveIntervalAmbiguities(IntervalTable& scratch, const float* logSpectrum, float threshold);

    // Summation kernels of the two sample-rate families; each rewrites both slot tables.
    void sumHarmonics44k();
    void sumHarmonics48k();
    void updateSlot(int slot, float fundamental, float sum);

    void collectCandidatePitches(std::vector<float>& pitches) const;
    void weightedSalience(float* out) const;
    float missingHarmonicPenalty(const HarmonicCandidate& c, float weight) const;

    // Candidate scoring.
    void makeCandidate(HarmonicCandidate& c, float fundamental, int note, float pitch, float weight,
                       int pitchClassNote);
    void scoreHarmonicSeries(HarmonicCandidate& c, float weight);
    void traceHarmonicChain(HarmonicCandidate& c, float weight);
    static void scoreHarmonics(HarmonicCandidate& c, bool smooth, const float* values, const int32_t* labels,
                               float weight);
    void buildPeakIndex();

    // Note combination search over rankedCandidates.
    HarmonicCandidate* takeStrongest();
    static void merge(HarmonicCandidate& out, const HarmonicCandidate& a, const HarmonicCandidate& b);
    static float combinedStrength(const HarmonicCandidate& a, const HarmonicCandidate& b);
    void searchTwoNotes(CandidateSelection& chosen, CandidateSelection& runnerUp);
    void searchThreeNotes(HarmonicCandidate& combination, CandidateSelection& chosen);
    void searchFourNotes(HarmonicCandidate& combination, CandidateSelection& chosen);
    void searchCombination(HarmonicCandidate& combination, CandidateSelection& chosen);

    HarmonicCandidateList candidates;                 // this pass's candidates, at most 24
    std::vector<HarmonicCandidate*> rankedCandidates; // strength above 0, strongest first
    const float* inputSpectrum = nullptr;             // the pass's input (caller-owned)
    const float* logSpectrum = nullptr;               // the frame's log spectrum, bin 0 at 0
    float peakSpectrum[bins];                         // prepared by the pass's filter
    float slotFundamental[slots];                     // written by the kernels only
    float slotSalience[slots];
    int32_t peakLabel[bins]; // trimmed peak region 1..199 per bin, 0 outside
    double binWidth = 0.0;   // hertz per bin of the main spectrum
    int lowestNote = 40;     // start of the 48-note window
    bool smoothHarmonics = false;
    bool resolveAmbiguities = false;
    bool traceChains = false;
    bool peakCacheValid = false;
    int maxNotes = 0;
    float threshold = 0.0f;
    const float* noteWeight;
    std::vector<int32_t> strongPeaks; // strongest half of the input's local maxima, ascending
    int32_t peakIndexBelow[bins];     // index of the last strong peak at or below each bin, or -1
    int32_t peakIndexAbove[bins];     // index of the first strong peak at or above each bin, or -1

    // Scratch of the interval test, free for the recogniser to use between passes.
    std::unique_ptr<IntervalTable> intervalTable;

private:
    // Salience slot s, or 0 where no slot exists (past 89) or no kernel ran for this pass.
    float slotValue(int s) const;

    bool kernelRan = false;
    std::vector<int32_t> segmentStarts, segmentPeakBins, segmentEnds;
    std::vector<SpectralPeak> spectralPeaks;
    std::unique_ptr<HarmonicCandidate> combination;         // the search's result record
    std::unique_ptr<HarmonicCandidate> runnerUpCombination; // the runner-up pair's merged record
};
