/*
 * Tests the analyser's per-candidate scoring on hand-made spectra in which every non-zero bin is
 * set explicitly. ScoringFixture zeroes the input, peak spectrum and labels, gives the analyser
 * its own input array and clears the peak-cache flag, so each test starts from a blank frame;
 * spike() then places labelled peaks. The cases cover harmonic bin placement, the early exit for
 * too low a fundamental, region amplitudes with and without smoothing, the strong-peak index,
 * chain tracing, and the copy from HarmonicCandidate to PitchCandidate.
 */
#include "recognition/HarmonicAnalyser.h"
#include "recognition/PitchCandidate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
// An analyser over hand-made spectra: spikes at chosen bins, each its own labelled region.
struct ScoringFixture
{
    ScoringFixture()
    {
        for (int b = 0; b < HarmonicAnalyser::bins; ++b)
        {
            input[b] = 0.0f;
            analyser->peakSpectrum[b] = 0.0f;
            analyser->peakLabel[b] = 0;
        }
        // The analyser reads the fixture's own array, so spikes and weak maxima written after
        // construction reach it.
        analyser->inputSpectrum = input;
        analyser->peakCacheValid = false;
    }

    // A strict local maximum at bin with value v in the input and the peak spectrum, labelled.
    void spike(int bin, float v, int label)
    {
        input[bin] = v;
        analyser->peakSpectrum[bin] = v;
        analyser->peakLabel[bin] = label;
    }

    // Weaker maxima high up, as many as the strong ones, so that the strongest half of the
    // local maxima is exactly the chosen spikes.
    void padWithWeakMaxima(int count)
    {
        // Each 0.001 value sits between zeros ten bins apart, so it is a strict local maximum
        // below any spike.
        for (int i = 0; i < count; ++i)
            input[900 + 10 * i] = 0.001f;
    }

    // Returns harmonicBins[0, harmonicCount), including the leading entry at position 0.
    std::vector<int> bins(const HarmonicCandidate& c) const
    {
        return std::vector<int>(c.harmonicBins, c.harmonicBins + c.harmonicCount);
    }

    float weights[128] = {};
    float input[HarmonicAnalyser::bins];
    std::unique_ptr<HarmonicAnalyser> analyser = std::make_unique<HarmonicAnalyser>(weights);
    std::unique_ptr<HarmonicCandidate> candidate = std::make_unique<HarmonicCandidate>();
};

TEST(HarmonicScoring, SeriesPositionsRoundTheRunningSum)
{
    struct Case
    {
        float fundamental;
        std::vector<int> positions;
    };
    // Harmonic k sits at the rounded running sum of the fundamental, with halves rounding up: 10.5
    // gives 10.5, 21, 31.5, which become 11, 21, 32. The series holds at most eleven harmonics and
    // stops short of 1100 for 100 and of 1200 for 600.
    const Case cases[] = {
        {100.0f, {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}},
        {10.5f, {0, 11, 21, 32, 42, 53, 63, 74, 84, 95, 105, 116}},
        {20.0f, {0, 20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 220}},
        {600.0f, {0, 600}},
    };
    for (const Case& c : cases)
    {
        ScoringFixture f;
        f.analyser->makeCandidate(*f.candidate, c.fundamental, 60, 60.0f, 1.0f, 60);
        EXPECT_EQ(c.positions, f.bins(*f.candidate)) << c.fundamental;
    }
}

TEST(HarmonicScoring, FundamentalBelowFiveBinsStaysUnscored)
{
    ScoringFixture f;
    f.spike(49, 3.0f, 1);
    // The stale count and amplitude set here show that the early exit still clears them, while
    // noteCount is still set to 1.
    f.candidate->harmonicCount = 7;
    f.candidate->peakAmplitude[5] = 9.0f;
    f.analyser->makeCandidate(*f.candidate, 4.9f, 30, 30.0f, 1.0f, 30);
    EXPECT_EQ(0.0f, f.candidate->strength);
    EXPECT_EQ(0, f.candidate->harmonicCount);
    EXPECT_EQ(0.0f, f.candidate->peakAmplitude[5]);
    EXPECT_EQ(1, f.candidate->noteCount);
}

TEST(HarmonicScoring, WithoutSmoothingEveryHitCountsAndTheLaterOneKeepsTheRegion)
{
    ScoringFixture f;
    f.spike(100, 2.0f, 1);
    f.spike(200, 3.0f, 2);
    // Only the peak value and the label are set at 300, not the input, yet the bin still scores as
    // a hit.
    f.analyser->peakLabel[300] = 2; // the third harmonic falls in the second region too
    f.analyser->peakSpectrum[300] = 5.0f;
    f.analyser->makeCandidate(*f.candidate, 100.0f, 55, 55.0f, 0.5f, 55);
    const HarmonicCandidate& c = *f.candidate;
    EXPECT_FLOAT_EQ(0.5f * (2 + 3 + 5), c.strength);
    EXPECT_EQ(3, c.hitCount);
    EXPECT_EQ((std::vector<int>{1, 2, 2}), std::vector<int>(c.hitPeaks, c.hitPeaks + c.hitCount));
    // Region 2 is hit at 200 (0.5 × 3 = 1.5) and then at 300 (0.5 × 5 = 2.5). It holds 2.5, the
    // later hit, not the sum 4.
    EXPECT_FLOAT_EQ(1.0f, c.peakAmplitude[1]);
    EXPECT_FLOAT_EQ(2.5f, c.peakAmplitude[2]);
}

TEST(HarmonicScoring, SmoothingAveragesWithTheSmallestNeighbourAndDropsIsolatedHarmonics)
{
    // Harmonics at 100..1000. Labelled: 100, 200 (a pair), 500 (isolated between unlabelled
    // neighbours) and 1000 (the last, whose lower neighbour 900 is unlabelled).
    ScoringFixture f;
    f.spike(100, 4.0f, 1);
    f.spike(200, 2.0f, 2);
    f.spike(500, 6.0f, 3);
    f.spike(1000, 8.0f, 4);
    // 900 has a peak value but no label, so it serves only as the lower neighbour of 1000.
    f.analyser->peakSpectrum[900] = 1.0f;
    f.analyser->smoothHarmonics = true;
    f.analyser->makeCandidate(*f.candidate, 100.0f, 55, 55.0f, 1.0f, 55);
    const HarmonicCandidate& c = *f.candidate;

    ASSERT_EQ(3, c.hitCount);
    EXPECT_EQ((std::vector<int>{1, 2, 4}), std::vector<int>(c.hitPeaks, c.hitPeaks + c.hitCount));
    EXPECT_FLOAT_EQ(3.0f, c.peakAmplitude[1]); // (4 + min(4, 2)) / 2
    EXPECT_FLOAT_EQ(1.0f, c.peakAmplitude[2]); // (2 + min(2, 4, 0)) / 2
    EXPECT_EQ(0.0f, c.peakAmplitude[3]);
    EXPECT_FLOAT_EQ(4.5f, c.peakAmplitude[4]); // (8 + min(8, 1)) / 2
    EXPECT_FLOAT_EQ(3.0f + 1.0f + 4.5f, c.strength);
}

TEST(HarmonicScoring, PeakIndexFindsTheStrongPeaksAroundEachBin)
{
    ScoringFixture f;
    f.analyser->strongPeaks = {10, 20};
    f.analyser->buildPeakIndex();
    struct Case
    {
        int from, to, below, above;
    };
    // Below holds the index of the last strong peak at or under the bin, and above holds the first
    // at or over it, with -1 where there is none. Bin 15, for example, lies between index 0 (bin
    // 10) and index 1 (bin 20).
    const Case cases[] = {{0, 9, -1, 0}, {10, 10, 0, 0}, {11, 19, 0, 1}, {20, 20, 1, 1}, {21, 1023, 1, -1}};
    for (const Case& c : cases)
        for (int b = c.from; b <= c.to; ++b)
        {
            ASSERT_EQ(c.below, f.analyser->peakIndexBelow[b]) << b;
            ASSERT_EQ(c.above, f.analyser->peakIndexAbove[b]) << b;
        }
}

TEST(HarmonicScoring, ChainsFollowTheStrongPeaksUpward)
{
    struct Case
    {
        const char* name;
        std::vector<int> peaks;
        std::vector<int> expected; // 0 entries when the chain fails the start test
        bool scored;
    };
    const Case cases[] = {
        {"full chain", {100, 200, 300}, {0, 100, 200, 300}, true},
        {"one missing harmonic", {100, 200, 400}, {0, 100, 200, 300, 400}, true},
        {"chain starting an octave up", {200, 300, 400}, {}, false},
        {"unsupported start", {100, 300}, {}, false},
    };
    for (const Case& c : cases)
    {
        ScoringFixture f;
        int label = 1;
        for (int p : c.peaks)
            f.spike(p, 1.0f + 0.1f * float(label), label), ++label;
        // One weak maximum per spike makes the spikes exactly the stronger half, which strongPeaks
        // is then checked to equal.
        f.padWithWeakMaxima(int(c.peaks.size()));
        f.analyser->traceChains = true;
        // The fundamental is 100 for every case. The chain starting at 200 and the chain 100, 300
        // both come out empty and unscored, while a missing 300 is filled into the series.
        f.analyser->makeCandidate(*f.candidate, 100.0f, 55, 55.0f, 1.0f, 55);
        EXPECT_EQ(c.expected, f.bins(*f.candidate)) << c.name;
        EXPECT_EQ(c.scored, f.candidate->strength > 0.0f) << c.name;
        EXPECT_EQ(c.peaks, f.analyser->strongPeaks) << c.name;
    }
}

TEST(HarmonicScoring, FallbackChainEndsAtTheBinOneFundamentalBelow)
{
    // Peak 100 carries no amplitude (the lowest strong peak is never a target), so 300 links to
    // the rounded fundamental below it, 200, and the chain 0, 200, 300 fails its start test.
    ScoringFixture f;
    f.spike(100, 1.0f, 1);
    f.spike(300, 1.0f, 2);
    // Two weak maxima leave 100 and 300 as the strong half.
    f.padWithWeakMaxima(2);
    f.analyser->traceChains = true;
    f.analyser->makeCandidate(*f.candidate, 100.0f, 55, 55.0f, 1.0f, 55);
    EXPECT_EQ(200, f.candidate->chainLink[300]);
    EXPECT_EQ(0.0f, f.candidate->chainAmplitude[100]);
    EXPECT_EQ(0, f.candidate->harmonicCount);
    EXPECT_EQ(0.0f, f.candidate->strength);
}

TEST(HarmonicScoring, OverlongChainsKeepTheirLowestPart)
{
    // Strong peaks every 5 bins from 5 to 1015 (weak maxima between them) chain a fundamental of
    // 5 bins through 200 bins, 5 to 1000; the record holds 199 of them: 5 to 995.
    ScoringFixture f;
    int label = 1;
    for (int b = 5; b <= 1015; b += 5)
    {
        f.spike(b, 1.0f, label);
        // Labels stop at 199, so 995 takes label 199 and every spike above it shares that label;
        // hitCount 199 counts harmonics 5 to 995.
        label = std::min(label + 1, 199);
        // A weak maximum two bins above each spike keeps the strong peaks exactly the spikes, 203
        // of each.
        f.input[b + 2] = 0.001f;
    }
    f.analyser->traceChains = true;
    f.analyser->makeCandidate(*f.candidate, 5.0f, 20, 20.0f, 1.0f, 20);
    const HarmonicCandidate& c = *f.candidate;
    // Index 0 holds 0 and index k holds 5k, so the full record ends with 995 at index 199.
    ASSERT_EQ(HarmonicCandidate::maxHarmonicBins, c.harmonicCount);
    EXPECT_EQ(5, c.harmonicBins[1]);
    EXPECT_EQ(995, c.harmonicBins[199]);
    EXPECT_EQ(199, c.hitCount);
    EXPECT_GT(c.strength, 0.0f);
}

TEST(PitchCandidateRecord, CopiesTheNoteAndItsHarmonicsFromTheFundamentalOn)
{
    auto c = std::make_unique<HarmonicCandidate>();
    // Zeroing every amplitude first leaves only regions 3 and 7 contributing to the energy.
    for (float& a : c->peakAmplitude)
        a = 0.0f;
    c->peakAmplitude[3] = 2.0f;
    c->peakAmplitude[7] = 3.0f;
    c->strength = 5.0f;
    c->fundamental = 80.0f;
    c->pitch = 68.6f;
    c->note = 69;
    c->pitchClassNote = 57;
    c->harmonicCount = 4;
    c->harmonicBins[0] = 0;
    c->harmonicBins[1] = 80;
    c->harmonicBins[2] = 160;
    c->harmonicBins[3] = 240;

    const PitchCandidate p(*c);
    EXPECT_EQ(5.0f, p.strength);
    // The energy is the sum of squared region amplitudes: 2² + 3² = 13.
    EXPECT_EQ(13.0f, p.energy);
    EXPECT_EQ(80.0f, p.fundamental);
    EXPECT_EQ(68.6f, p.pitch);
    EXPECT_EQ(69, p.note);
    EXPECT_EQ(57, p.pitchClassNote);
    EXPECT_FALSE(p.strongOnset);
    // Bin 0 is left out, so four bins give three harmonics, with harmonics[k] taken from
    // harmonicBins[k + 1].
    ASSERT_EQ(3, p.harmonicCount);
    EXPECT_EQ(80.0f, p.harmonics[0]);
    EXPECT_EQ(240.0f, p.harmonics[2]);

    // Counts of one and zero both yield no harmonics.
    for (int count : {1, 0})
    {
        c->harmonicCount = count;
        EXPECT_EQ(0, PitchCandidate(*c).harmonicCount) << count;
    }
}
} // namespace
