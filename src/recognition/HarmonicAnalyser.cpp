/*
 * Sets up and runs one harmonic analysis pass. segmentPeaks must come first in each pass: it
 * stores the spectra and limits, clears the pass flags and labels the trimmed peak regions.
 * findNotes runs analyse and one combination search. findNotesTwoPass also exports candidate
 * pitches and weighted salience, rescores the chosen notes along traced chains and searches among
 * them again. It then reports, for each prefix of the refined selection, the share of the frame's
 * peak energy its harmonics explain minus missing-harmonic penalties.
 */
#include "recognition/HarmonicAnalyser.h"

#include "recognition/HarmonicKernelTable.h"
#include "recognition/StableOrder.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

HarmonicAnalyser::HarmonicAnalyser(const float* weights)
    : noteWeight(weights), intervalTable(new IntervalTable), combination(new HarmonicCandidate),
      runnerUpCombination(new HarmonicCandidate)
{
    // Reserving here lets these vectors fill later on the audio thread without allocating.
    rankedCandidates.reserve(HarmonicCandidateList::capacity);
    strongPeaks.reserve(bins);
    segmentStarts.reserve(bins);
    segmentPeakBins.reserve(bins);
    segmentEnds.reserve(bins);
    spectralPeaks.reserve(bins);
    // Build the kernel plans here, off the audio thread.
    HarmonicKernelTable::family44k();
    HarmonicKernelTable::family48k();
}

void HarmonicAnalyser::segmentPeaks(const float* input, const float* log, int notes, float gainThreshold)
{
    inputSpectrum = input;
    logSpectrum = log;
    maxNotes = notes;
    threshold = gainThreshold;
    smoothHarmonics = false;
    resolveAmbiguities = false;
    traceChains = false;
    // The next chain trace then rebuilds the strong-peak index from this pass's input.
    peakCacheValid = false;

    segmentStarts.clear();
    segmentPeakBins.clear();
    segmentEnds.clear();
    findPeakSegments(input, segmentStarts, segmentPeakBins);
    makeSegmentEnds(segmentStarts, segmentEnds);

    for (int32_t& label : peakLabel)
        label = 0;

    // Each region is labelled only within a half-width of its peak that grows with the bin.
    const int regions = std::min(int(segmentStarts.size()), labels - 1);
    // Labels run 1 to 199, so segments past the 199th stay unlabelled (0).
    for (int i = 0; i < regions; ++i)
    {
        const int peak = segmentPeakBins[size_t(i)];
        // A peak at bin 100 gets half-width 2, so bins 98 to 102 get its label, clipped to its
        // segment [start, end).
        const int halfWidth = peak < 64 ? 1 : peak < 128 ? 2 : peak < 256 ? 3 : peak < 512 ? 4 : 5;
        const int from = std::max(int(segmentStarts[size_t(i)]), peak - halfWidth);
        const int to = std::min(int(segmentEnds[size_t(i)]) - 1, peak + halfWidth);
        for (int b = from; b <= to; ++b)
            peakLabel[b] = i + 1;
    }
}

void HarmonicAnalyser::findNotes(FilterResult& result)
{
    analyse();
    CandidateSelection chosen;
    searchCombination(*combination, chosen);
    // The selection holds pointers into analyser storage; each one constructs a new result entry.
    for (HarmonicCandidate* c : chosen)
        result.candidates.emplace_back(*c);
}

void HarmonicAnalyser::findNotesTwoPass(FilterResult& result, std::vector<float>& candidatePitches,
                                        float* noteSalience)
{
    analyse();
    candidatePitches.clear();
    // The pitches are collected from the first ranking, before rankedCandidates is rebuilt below.
    collectCandidatePitches(candidatePitches);
    weightedSalience(noteSalience);

    CandidateSelection chosen;
    searchCombination(*combination, chosen);
    for (HarmonicCandidate* c : chosen)
        result.candidates.emplace_back(*c);

    // Rescore the chosen notes along their traced harmonic chains and search again among them
    // alone, admitting any gain.
    traceChains = true;
    // traceChains stays set for the rest of the pass, so any later makeCandidate also traces
    // chains.
    for (HarmonicCandidate* c : chosen)
        traceHarmonicChain(*c, noteWeight[c->note]);
    threshold = 0.0f;
    // The ranked list now holds only the first selection, reordered by the rescored strengths; the
    // stable sort keeps tied notes in choice order.
    rankedCandidates.clear();
    for (HarmonicCandidate* c : chosen)
        rankedCandidates.push_back(c);
    stableSortInPlace(rankedCandidates.data(), rankedCandidates.data() + rankedCandidates.size(),
                      strongerCandidate);

    CandidateSelection refined;
    searchCombination(*combination, refined);

    // The frame's peak energy: per labelled region its largest squared input value.
    float regionEnergy[labels] = {};
    for (int b = 0; b < bins; ++b)
    {
        const int s = peakLabel[b];
        const float e = inputSpectrum[b] * inputSpectrum[b];
        // Label 0 is skipped, so energy outside the labelled regions never counts.
        if (s > 0 && e > regionEnergy[s])
            regionEnergy[s] = e;
    }
    float total = 0.0f;
    for (int s = 1; s < labels; ++s)
        total += regionEnergy[s];
    // A near-silent frame leaves explainedFraction untouched.
    if (total <= 0.001f)
        return;

    float explained[labels] = {};
    float penalty = 0.0f;
    // Entry j covers the first j refined notes. Regions hit by several notes count once, at their
    // largest squared value. For example, a sum of 0.8, a penalty of 0.1 and a total of 1.0 give
    // 0.7.
    for (int j = 1; j <= refined.size(); ++j)
    {
        const HarmonicCandidate& c = *refined[j - 1];
        const float w = noteWeight[c.note];
        for (int k = 0; k < c.harmonicCount; ++k)
        {
            const int b = c.harmonicBins[k];
            const int s = peakLabel[b];
            const float e = inputSpectrum[b] * inputSpectrum[b];
            if (e > explained[s])
                explained[s] = e;
        }
        // missingHarmonicPenalty multiplies by the weight, so dividing by w leaves the unweighted
        // penalty.
        penalty += missingHarmonicPenalty(c, w) / w;

        float sum = 0.0f;
        for (int s = 1; s < labels; ++s)
            sum += explained[s];
        result.explainedFraction[j] = (sum - penalty) / total;
    }
}

void HarmonicAnalyser::collectCandidatePitches(std::vector<float>& pitches) const
{
    for (const HarmonicCandidate* c : rankedCandidates)
        pitches.push_back(c->pitch);
}

void HarmonicAnalyser::weightedSalience(float* out) const
{
    // All 128 entries are cleared, so notes outside the window read 0.
    for (int n = 0; n < 128; ++n)
        out[n] = 0.0f;
    for (int n = std::max(lowestNote, 0); n < lowestNote + windowNotes && n < 128; ++n)
        if (n < slots && kernelRan)
            out[n] = noteWeight[n] * slotSalience[n];
}

float HarmonicAnalyser::missingHarmonicPenalty(const HarmonicCandidate& c, float weight) const
{
    float s[6] = {};
    int mask = 0;
    float m = 0.0f;
    // Bit k-1 of mask marks harmonic k as present in peakSpectrum. m is the largest input value
    // among harmonics 1 to 5.
    for (int k = 1; k <= 5; ++k)
    {
        // The bin is the rounded multiple; fundamental 20.4 gives harmonic 3 at floor(61.7), which
        // is 61.
        const int b = int(std::floor(float(k) * c.fundamental + 0.5f));
        // A harmonic beyond the frame counts as absent, with value 0.
        if (b < 0 || b >= bins)
            continue;
        s[k] = inputSpectrum[b];
        if (peakSpectrum[b] > 0.0f)
            mask |= 1 << (k - 1);
        if (s[k] > m)
            m = s[k];
    }

    float r;
    // The presence pattern picks the penalty. Mask 0, with nothing present, gives FLT_MAX. Masks
    // 15 and 31, with harmonics 1 to 4 present, give 0. Mask 7, with harmonics 1 to 3 present,
    // gives 0.25 m.
    switch (mask)
    {
    case 0:
        r = FLT_MAX;
        break;
    case 1:
    case 2:
    case 4:
        r = 1.5f * m;
        break;
    case 3:
    case 5:
    case 14:
    case 30:
        r = m;
        break;
    case 6:
        r = 1.25f * m;
        break;
    case 7:
        r = 0.25f * m;
        break;
    case 8:
    case 24:
        r = 3.0f * m;
        break;
    case 9:
    case 25:
        r = s[1] + s[4];
        break;
    case 10:
    case 12:
    case 26:
    case 28:
        r = 2.0f * m;
        break;
    case 11:
    case 27:
        r = (s[2] + s[4]) / 2.0f;
        break;
    case 13:
    case 29:
        r = (s[1] + s[4]) / 2.0f;
        break;
    case 15:
    case 31:
        r = 0.0f;
        break;
    case 16:
        r = 4.0f * m;
        break;
    case 17:
        r = 1.5f * (s[1] + s[5]);
        break;
    case 18:
        r = s[2] + s[5] + m;
        break;
    case 19:
        r = s[2] + s[5];
        break;
    case 20:
        r = (s[3] + s[5]) / 2.0f + 2.0f * m;
        break;
    case 21:
        r = (s[3] + s[5]) / 2.0f + (s[1] + s[3]) / 2.0f;
        break;
    case 22:
        r = (s[3] + s[5]) / 2.0f + m;
        break;
    default:
        r = (s[3] + s[5]) / 2.0f;
        break; // 23
    }
    // The caller divides this weight back out.
    return r * weight;
}

void HarmonicAnalyser::sumHarmonics44k()
{
    // run resets and refills both slot tables; kernelRan then lets weightedSalience read them.
    HarmonicKernelTable::family44k().run(peakSpectrum, slotSalience, slotFundamental);
    kernelRan = true;
}

void HarmonicAnalyser::sumHarmonics48k()
{
    HarmonicKernelTable::family48k().run(peakSpectrum, slotSalience, slotFundamental);
    kernelRan = true;
}

void HarmonicAnalyser::updateSlot(int slot, float fundamental, float sum)
{
    // The slot keeps the new sum and fundamental only if the sum is strictly larger.
    HarmonicKernelTable::updateSlot(slotSalience, slotFundamental, slot, fundamental, sum);
}
