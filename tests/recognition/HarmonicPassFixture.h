/*
 * Runs one HarmonicAnalyser through the recogniser's two spectrum passes on synthetic
 * HarmonicSpectrum frames at the 44.1 kHz bin width. Each pass copies the frame's derived spectrum
 * and its log spectrum into fixture-owned buffers, clears the shared result, segments peaks and
 * then hands the segmented analyser to that pass's filter. The analyser, result, pitches and
 * salience persist across calls, so one fixture can run many frames in turn. Each call returns the
 * same result object, cleared and refilled by the next pass.
 */
#pragma once

#include "HarmonicSpectrumFixture.h"

#include "recognition/FilterResult.h"
#include "recognition/HarmonicAnalyser.h"
#include "recognition/LogPeakFilter.h"
#include "recognition/OnsetFilter.h"
#include "recognition/PeakFilter.h"

#include <memory>
#include <vector>

// One analyser with the three filters, run on HarmonicSpectrum frames the way the recogniser runs
// its passes at 44.1 kHz.
struct HarmonicPasses
{
    HarmonicPasses()
    {
        analyser->binWidth = HarmonicSpectrum::binWidth44k;
        analyser->lowestNote = 40;
        pitches.reserve(24);
    }

    FilterResult& logPeak(const HarmonicSpectrum& s, int maxNotes = 5)
    {
        input = s.rootSpectrum();
        log = s.logSpectrum();
        result.clear();
        analyser->segmentPeaks(input.data(), log.data(), maxNotes, 0.2f);
        logPeakFilter.process(input.data(), *analyser, result, pitches, salience);
        return result;
    }

    FilterResult& peak(const HarmonicSpectrum& s, int maxNotes = 5)
    {
        input = s.flattenedSpectrum();
        log = s.logSpectrum();
        result.clear();
        analyser->segmentPeaks(input.data(), log.data(), maxNotes, 0.1f);
        peakFilter.process(input.data(), *analyser, result);
        return result;
    }

    static std::vector<int> notesOf(const FilterResult& r)
    {
        std::vector<int> notes;
        for (const PitchCandidate& c : r.candidates)
            notes.push_back(c.note);
        return notes;
    }

    // Declared before the analyser so that the array exists when the analyser is constructed with
    // a pointer into it.
    std::array<float, 128> weights = defaultNoteWeights();
    std::unique_ptr<HarmonicAnalyser> analyser = std::make_unique<HarmonicAnalyser>(weights.data());
    LogPeakFilter logPeakFilter;
    PeakFilter peakFilter;
    std::unique_ptr<OnsetFilter> onsetFilter = std::make_unique<OnsetFilter>();
    FilterResult result;
    std::vector<float> pitches;
    float salience[128] = {};
    std::array<float, spectrumFrameBins> input{}, log{};
};
