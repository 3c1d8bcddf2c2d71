/*
 * Tests HarmonicAnalyser's stages one at a time: segmentPeaks' labelling of spectral peaks into
 * regions, the missing-harmonic penalty, the weighted note salience of the log-peak pass and the
 * two-pass note search. SegmentFixture supplies an all-zero input and log spectrum and an analyser
 * with default note weights, plus helpers that draw triangular hills and read back which bins
 * carry a label. The HarmonicPasses and HarmonicSpectrum helpers build whole synthetic notes for
 * the later tests.
 */
#include "HarmonicPassFixture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
struct SegmentFixture
{
    SegmentFixture() { input.fill(0.0f); }

    // The settings most tests use: at most 5 notes, threshold 0.2.
    void segment() { analyser->segmentPeaks(input.data(), log.data(), 5, 0.2f); }

    // Bins carrying label, as one contiguous range [first, last]; {-1, -1} when none does.
    std::pair<int, int> range(int label) const
    {
        int first = -1, last = -1;
        for (int b = 0; b < HarmonicAnalyser::bins; ++b)
            if (analyser->peakLabel[b] == label)
            {
                if (first < 0)
                    first = b;
                last = b;
            }
        return {first, last};
    }

    // A triangular hill from `from` up to peak and down to `to`.
    void hill(int from, int peak, int to, float height)
    {
        for (int b = from; b <= to; ++b)
        {
            // Both ends stay above zero: hill(50, 63, 75, h) starts at h / 14, reaches h at 63 and
            // ends at h / 13.
            const float t = b <= peak ? float(b - from + 1) / float(peak - from + 1)
                                      : float(to - b + 1) / float(to - peak + 1);
            input[size_t(b)] = height * t;
        }
    }

    // Declared before analyser, so the array is filled before the analyser's constructor receives
    // it.
    std::array<float, 128> weights = defaultNoteWeights();
    std::unique_ptr<HarmonicAnalyser> analyser = std::make_unique<HarmonicAnalyser>(weights.data());
    std::array<float, spectrumFrameBins> input{}, log{};
};

TEST(SegmentPeaks, StoresThePassAndResetsTheFlags)
{
    SegmentFixture f;
    // Every flag is set first, so the test sees segmentPeaks clear them.
    f.analyser->smoothHarmonics = f.analyser->resolveAmbiguities = true;
    f.analyser->traceChains = f.analyser->peakCacheValid = true;
    f.analyser->segmentPeaks(f.input.data(), f.log.data(), 3, 0.5f);
    EXPECT_EQ(f.input.data(), f.analyser->inputSpectrum);
    EXPECT_EQ(f.log.data(), f.analyser->logSpectrum);
    EXPECT_EQ(3, f.analyser->maxNotes);
    EXPECT_EQ(0.5f, f.analyser->threshold);
    EXPECT_FALSE(f.analyser->smoothHarmonics || f.analyser->resolveAmbiguities || f.analyser->traceChains ||
                 f.analyser->peakCacheValid);
}

TEST(SegmentPeaks, RegionsAreTrimmedAroundTheirPeaks)
{
    struct Case
    {
        int from, peak, to;
        std::pair<int, int> labelled;
    };
    // The labelled region is a narrow band around the peak that widens with its bin, whatever the
    // hill's base: peak 63 keeps 62..64, peak 600 keeps 595..605.
    const Case cases[] = {
        {50, 63, 75, {62, 64}},      {50, 64, 76, {62, 66}},      {100, 127, 140, {125, 129}},
        {200, 255, 270, {252, 258}}, {400, 511, 530, {507, 515}}, {560, 600, 640, {595, 605}},
    };
    for (const Case& c : cases)
    {
        SegmentFixture f;
        f.hill(c.from, c.peak, c.to, 10.0f);
        f.segment();
        EXPECT_EQ(c.labelled, f.range(1)) << c.peak;
    }
}

TEST(SegmentPeaks, AValleyBesideThePeakCutsTheRegionShort)
{
    SegmentFixture f;
    // The hill ends at its peak, 300, so bin 301 can be the valley.
    f.hill(280, 300, 300, 5.0f);
    f.input[301] = 0.1f; // valley right after the peak: the next region starts at 302
    f.hill(302, 310, 320, 5.0f);
    f.segment();
    // The first region ends at the valley bin 301, while the second is trimmed around its peak
    // 310.
    EXPECT_EQ(std::make_pair(296, 301), f.range(1));
    EXPECT_EQ(std::make_pair(306, 314), f.range(2));
}

TEST(SegmentPeaks, OnlyTheFirst199RegionsAreLabelled)
{
    SegmentFixture f;
    for (int b = 2; b < 1020; b += 4)
        f.input[size_t(b)] = 1.0f; // 255 single-bin peaks
    f.segment();
    // Peaks sit at bins 2, 6, ..., 1018: the 199th is bin 794 and the 200th, bin 798, gets no
    // label.
    EXPECT_EQ(199, f.analyser->peakLabel[2 + 4 * 198]);
    EXPECT_EQ(0, f.analyser->peakLabel[2 + 4 * 199]);
    EXPECT_EQ(0, f.analyser->peakLabel[2 + 4 * 250]);
}

TEST(SegmentPeaks, NoLocalMaximaNoLabelsNoNotes)
{
    for (bool ramp : {false, true})
    {
        SegmentFixture f;
        // Flat silence and a rising ramp must both yield no region.
        if (ramp)
            for (int b = 0; b < spectrumFrameBins; ++b)
                f.input[size_t(b)] = float(b);
        // findNotes reads binWidth, so one is set before it runs.
        f.analyser->binWidth = HarmonicSpectrum::binWidth44k;
        f.segment();
        for (int b = 0; b < spectrumFrameBins; ++b)
            ASSERT_EQ(0, f.analyser->peakLabel[b]) << b;
        // The peak spectrum copies the input, so findNotes works on exactly what was segmented.
        for (int b = 0; b < spectrumFrameBins; ++b)
            f.analyser->peakSpectrum[b] = f.input[size_t(b)];
        FilterResult result;
        f.analyser->findNotes(result);
        EXPECT_TRUE(result.candidates.empty());
    }
}

TEST(MissingHarmonicPenalty, ByWhichOfTheFirstFiveHarmonicsArePresent)
{
    // Harmonics 1..5 of a 100-bin fundamental carry input values 1..5 (so m is 5); the mask
    // says which of them the peak spectrum holds. Weight 0.5.
    const float expected[32] = {FLT_MAX, 7.5f,  7.5f,  5.0f, 7.5f,  5.0f,  6.25f, 1.25f, 15.0f, 5.0f,  10.0f,
                                3.0f,    10.0f, 2.5f,  5.0f, 0.0f,  20.0f, 9.0f,  12.0f, 7.0f,  14.0f, 6.0f,
                                9.0f,    4.0f,  15.0f, 5.0f, 10.0f, 3.0f,  10.0f, 2.5f,  5.0f,  0.0f};
    SegmentFixture f;
    auto candidate = std::make_unique<HarmonicCandidate>();
    candidate->fundamental = 100.0f;
    for (int k = 1; k <= 5; ++k)
        f.input[size_t(100 * k)] = float(k);
    f.analyser->inputSpectrum = f.input.data();
    // Bit k−1 of the mask lights harmonic k: mask 1 keeps only the fundamental and costs 7.5 × 0.5
    // = 3.75, mask 31 keeps all five and costs nothing, and mask 0 gives FLT_MAX before weighting.
    for (int mask = 0; mask < 32; ++mask)
    {
        // Cleared each round, so only this mask's harmonics count as present.
        for (float& v : f.analyser->peakSpectrum)
            v = 0.0f;
        for (int k = 1; k <= 5; ++k)
            if (mask & (1 << (k - 1)))
                f.analyser->peakSpectrum[100 * k] = 0.5f;
        EXPECT_EQ(expected[mask] * 0.5f, f.analyser->missingHarmonicPenalty(*candidate, 0.5f))
            << "mask " << mask;
    }
}

TEST(MissingHarmonicPenalty, AFifthHarmonicBeyondTheFrameIsAbsent)
{
    // Fundamental 210 bins: the fifth harmonic would be bin 1050.
    SegmentFixture f;
    auto candidate = std::make_unique<HarmonicCandidate>();
    candidate->fundamental = 210.0f;
    f.analyser->inputSpectrum = f.input.data();
    for (float& v : f.analyser->peakSpectrum)
        v = 0.0f;
    // m is the larger input, 2, so the fundamental alone costs 1.5 × 2 = 3.
    f.input[210] = 2.0f;
    f.input[420] = 1.0f;
    f.analyser->peakSpectrum[210] = 1.0f;
    EXPECT_EQ(3.0f, f.analyser->missingHarmonicPenalty(*candidate, 1.0f)); // mask 1: 1.5 m
    for (int k = 2; k <= 4; ++k)
        f.analyser->peakSpectrum[210 * k] = 1.0f;
    EXPECT_EQ(0.0f, f.analyser->missingHarmonicPenalty(*candidate, 1.0f)); // mask 15
}

TEST(WeightedSalience, WeighsTheWindowAndWritesZeroElsewhere)
{
    for (int lowestNote : {40, 55})
    {
        HarmonicPasses passes;
        passes.analyser->lowestNote = lowestNote;
        HarmonicSpectrum s;
        s.note(64, 40.0f).floor(0.01f);
        passes.logPeak(s);
        for (int n = 0; n < 128; ++n)
        {
            // Salience is written only from lowestNote through 47 notes above it and below 90:
            // lowest 40 covers 40..87, lowest 55 covers 55..89.
            const bool inside = n >= lowestNote && n < lowestNote + 48 && n < 90;
            const float expected =
                inside ? passes.weights[size_t(n)] * passes.analyser->slotSalience[n] : 0.0f;
            EXPECT_EQ(expected, passes.salience[n]) << lowestNote << " " << n;
        }
        EXPECT_GT(passes.salience[64], 0.0f);
    }
}

TEST(TwoPassSearch, ListsTheRankedPitchesAndExplainsThePeakEnergy)
{
    HarmonicPasses passes;
    // Three entries of −1, so the test can see which ones the search writes.
    passes.pitches.assign(3, -1.0f);
    HarmonicSpectrum s;
    s.note(57, 40.0f).floor(0.01f);
    const FilterResult& r = passes.logPeak(s, 1);

    ASSERT_EQ(1u, r.candidates.size());
    ASSERT_FALSE(passes.pitches.empty());
    EXPECT_EQ(r.candidates[0].pitch, passes.pitches[0]);
    EXPECT_NE(-1.0f, passes.pitches.back());

    // In mono only the first fraction is written.
    EXPECT_GT(r.explainedFraction[1], 0.5f);
    EXPECT_LE(r.explainedFraction[1], 1.0f);
    for (int j : {0, 2, 3, 4, 5, 6})
        EXPECT_EQ(0.0f, r.explainedFraction[j]) << j;

    // The search leaves chain tracing on and the threshold at zero.
    EXPECT_TRUE(passes.analyser->traceChains);
    EXPECT_EQ(0.0f, passes.analyser->threshold);
}

TEST(TwoPassSearch, NoFractionsWhenThePeakEnergyIsTiny)
{
    // Scored on a strong peak spectrum, while the input's labelled peaks hold almost no energy.
    struct Case
    {
        float inputScale;
        bool fractions;
    };
    // Scale 0.002 shrinks only the segmented input, while the peak spectrum below is rebuilt from
    // the unscaled root spectrum on the labelled bins, so scoring stays strong though the labelled
    // energy is tiny.
    for (const Case& c : {Case{0.002f, false}, Case{1.0f, true}})
    {
        HarmonicPasses passes;
        HarmonicSpectrum s;
        s.note(57, 40.0f).floor(0.01f);
        auto input = s.rootSpectrum();
        for (float& v : input)
            v *= c.inputScale;
        const auto log = s.logSpectrum();
        passes.analyser->segmentPeaks(input.data(), log.data(), 5, 0.2f);
        const auto root = s.rootSpectrum();
        for (int b = 0; b < spectrumFrameBins; ++b)
            passes.analyser->peakSpectrum[b] = passes.analyser->peakLabel[b] > 0 ? root[size_t(b)] : 0.0f;
        FilterResult result;
        passes.analyser->findNotesTwoPass(result, passes.pitches, passes.salience);
        ASSERT_FALSE(result.candidates.empty());
        EXPECT_EQ(c.fractions, result.explainedFraction[1] != 0.0f) << c.inputScale;
    }
}
} // namespace
