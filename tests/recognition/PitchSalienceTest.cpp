#include "HarmonicPassFixture.h"

#include "recognition/IntervalAmbiguity.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
// An analyser whose slot tables are set by hand after a kernel run.
struct SalienceFixture
{
    explicit SalienceFixture(int lowestNote = 40, double binWidth = HarmonicSpectrum::binWidth44k)
    {
        analyser->binWidth = binWidth;
        analyser->lowestNote = lowestNote;
        for (float& v : analyser->peakSpectrum)
            v = 0.0f;
        for (int32_t& l : analyser->peakLabel)
            l = 0;
        analyser->sumHarmonics44k();
        for (int s = 0; s < HarmonicAnalyser::slots; ++s)
        {
            analyser->slotSalience[s] = 0.0f;
            analyser->slotFundamental[s] = 10.0f + float(s);
        }
    }

    std::vector<float> peaks()
    {
        SaliencePeak p[HarmonicAnalyser::windowNotes];
        const int n = analyser->findSaliencePeaks(p);
        std::vector<float> fundamentals;
        for (int i = 0; i < n; ++i)
            fundamentals.push_back(p[i].fundamental);
        return fundamentals;
    }

    std::array<float, 128> weights = defaultNoteWeights();
    std::unique_ptr<HarmonicAnalyser> analyser = std::make_unique<HarmonicAnalyser>(weights.data());
};

// The slot whose fundamental the fixture sets to 10 + s.
float slot(int s)
{
    return 10.0f + float(s);
}

TEST(PitchSalience, PeaksOfTheWindowStrongestFirst)
{
    struct Case
    {
        const char* name;
        int lowestNote;
        std::vector<std::pair<int, float>> saliences;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"no positive salience", 40, {{50, -1.0f}}, {}},
        {"ranked by salience, equal ones in slot order",
         {40},
         {{45, 1.0f}, {50, 3.0f}, {60, 1.0f}, {70, 2.0f}},
         {slot(50), slot(70), slot(45), slot(60)}},
        {"a flat top gives a peak per slot",
         40,
         {{50, 2.0f}, {51, 2.0f}, {52, 2.0f}},
         {slot(50), slot(51), slot(52)}},
        {"the top slot of the window ignores the slot above it",
         40,
         {{86, 1.0f}, {87, 2.0f}, {88, 5.0f}},
         {slot(87)}},
        {"the bottom slot compares with the slot below the window",
         40,
         {{39, 3.0f}, {40, 2.0f}, {41, 1.0f}},
         {}},
        {"the bottom slot is a peak over a lower slot below",
         40,
         {{39, 1.0f}, {40, 2.0f}, {41, 1.0f}},
         {slot(40)}},
        {"a window past the last slot reads no salience there", 55, {{88, 1.0f}, {89, 2.0f}}, {slot(89)}},
    };
    for (const Case& c : cases)
    {
        SalienceFixture f(c.lowestNote);
        for (const auto& [s, v] : c.saliences)
            f.analyser->slotSalience[s] = v;
        EXPECT_EQ(c.expected, f.peaks()) << c.name;
    }
}

TEST(PitchSalience, CandidatesTakeTheirPitchFromTheTrueBinWidth)
{
    struct Case
    {
        double binWidth;
        float pitch;
        int note;
    };
    const Case cases[] = {{44100.0 / 8192.0, 69.0562f, 69}, {44100.0 / 16384.0, 57.0562f, 57}};
    for (const Case& c : cases)
    {
        SalienceFixture f(40, c.binWidth);
        const SaliencePeak peak{1.0f, 82.0f};
        f.analyser->buildCandidates(&peak, 1);
        ASSERT_EQ(1, f.analyser->candidates.size());
        const HarmonicCandidate& candidate = f.analyser->candidates[0];
        EXPECT_NEAR(c.pitch, candidate.pitch, 1e-4f);
        EXPECT_EQ(c.note, candidate.note);
        EXPECT_EQ(82.0f, candidate.fundamental);
        EXPECT_EQ(1, candidate.noteCount);
        EXPECT_EQ(12, candidate.harmonicCount); // bin 0, 82, ... 902
    }
}

TEST(PitchSalience, PitchClassNoteIsTheStrongestWeightedPeakOfTheClass)
{
    // Fundamentals of notes 57 and 69 at 44.1 kHz (41 and 82 bins); the upper note's larger
    // weight decides between equal saliences, and equal weighted saliences keep the first.
    struct Case
    {
        float lowSalience, highSalience;
        bool highFirst;
        int expected;
    };
    const Case cases[] = {{1.0f, 1.0f, false, 69}, {2.0f, 1.0f, false, 57}, {1.0f, 1.0f, true, 69}};
    for (const Case& c : cases)
    {
        SalienceFixture f;
        SaliencePeak peaks[2] = {{c.lowSalience, 41.0f}, {c.highSalience, 82.0f}};
        if (c.highFirst)
            std::swap(peaks[0], peaks[1]);
        f.analyser->buildCandidates(peaks, 2);
        ASSERT_EQ(2, f.analyser->candidates.size());
        EXPECT_EQ(c.expected, f.analyser->candidates[0].pitchClassNote);
        EXPECT_EQ(c.expected, f.analyser->candidates[1].pitchClassNote);
    }
}

TEST(PitchSalience, EqualWeightedSaliencesKeepTheEarlierPeak)
{
    SalienceFixture f;
    for (float& w : f.weights)
        w = 1.0f;
    SaliencePeak peaks[2] = {{1.0f, 82.0f}, {1.0f, 41.0f}};
    f.analyser->buildCandidates(peaks, 2);
    EXPECT_EQ(69, f.analyser->candidates[1].pitchClassNote);
}

TEST(PitchSalience, AtMostTwentyFourCandidatesOfWhichOnlyScoredOnesAreRanked)
{
    SalienceFixture f;
    SaliencePeak peaks[30];
    for (int i = 0; i < 30; ++i)
        peaks[i] = {30.0f - float(i), 20.0f + 5.0f * float(i)};
    // Only the regions of the first two candidates' fundamentals carry labels.
    f.analyser->peakSpectrum[20] = 1.0f;
    f.analyser->peakLabel[20] = 1;
    f.analyser->peakSpectrum[25] = 2.0f;
    f.analyser->peakLabel[25] = 2;
    f.analyser->buildCandidates(peaks, 30);
    f.analyser->rankCandidates();
    ASSERT_EQ(24, f.analyser->candidates.size());
    EXPECT_EQ(20.0f + 5.0f * 23.0f, f.analyser->candidates[23].fundamental);
    ASSERT_EQ(2u, f.analyser->rankedCandidates.size());
    EXPECT_EQ(25.0f, f.analyser->rankedCandidates[0]->fundamental);
    EXPECT_EQ(20.0f, f.analyser->rankedCandidates[1]->fundamental);
}

TEST(PitchSalience, NoKernelForTheBinWidthMeansNoCandidates)
{
    HarmonicPasses passes;
    HarmonicSpectrum s;
    s.note(57, 40.0f).floor(0.01f);
    ASSERT_FALSE(passes.logPeak(s).candidates.empty());

    // The violin kind at 88.2 kHz: 10.767 Hz per bin. The tables still hold the last frame's
    // salience; none of it may be taken.
    passes.analyser->binWidth = 88200.0 / 8192.0;
    EXPECT_TRUE(passes.logPeak(s).candidates.empty());
    EXPECT_TRUE(passes.analyser->candidates.empty());
    EXPECT_TRUE(passes.analyser->rankedCandidates.empty());
    EXPECT_TRUE(passes.pitches.empty());
    for (float v : passes.salience)
        EXPECT_EQ(0.0f, v);
}

TEST(PitchSalience, KernelChoiceByBinWidth)
{
    struct Case
    {
        double binWidth;
        bool kernel;
    };
    const Case cases[] = {{44100.0 / 8192.0, true},  {44100.0 / 16384.0, true},
                          {48000.0 / 8192.0, true},  {48000.0 / 16384.0, true},
                          {88200.0 / 8192.0, false}, {96000.0 / 8192.0, false},
                          {44110.0 / 8192.0, false}, {0.0, false}};
    for (const Case& c : cases)
    {
        SalienceFixture f(40, c.binWidth);
        EXPECT_EQ(c.kernel, f.analyser->runSummationKernel()) << c.binWidth;
    }
}

TEST(PitchSalience, BassWindowAtTheFineBinWidth)
{
    // Lowest note 28 at 2.692 Hz per bin: slots 28..75 stand for notes 16..63.
    HarmonicPasses passes;
    passes.analyser->binWidth = 44100.0 / 16384.0;
    passes.analyser->lowestNote = 28;
    HarmonicSpectrum s(44100.0 / 16384.0);
    s.note(33, 40.0f).floor(0.01f);
    const FilterResult& r = passes.logPeak(s);
    ASSERT_FALSE(r.candidates.empty());
    EXPECT_EQ(33, r.candidates[0].note);
}

// Interval-test rows: the lower note's harmonic bins are 10, 20, 30, ... (column j = bin
// 10 (j + 1)), and the log spectrum at those bins is set case by case.
struct IntervalFixture
{
    IntervalFixture()
    {
        for (float& v : log)
            v = 0.0f;
    }

    void row(int note, int step, int count)
    {
        std::vector<int32_t> bins;
        for (int k = 1; k <= count; ++k)
            bins.push_back(step * k);
        fillIntervalRow(*table, log, note, bins.data(), count);
    }

    std::unique_ptr<IntervalTable> table = std::make_unique<IntervalTable>();
    float log[1024];
};

TEST(IntervalAmbiguity, LowerNoteProbabilityByInterval)
{
    struct Case
    {
        int interval;
        std::vector<int> litColumns; // columns of the lower note's row where the log spectrum is 1
        float upperEnergy;
        float expected;
    };
    // Column 0 (the lower fundamental) holds 4 in every case.
    const Case cases[] = {
        {5, {3, 7, 11}, 5.0f, 5.2857142f / 9.0f},     // S 3: 7 - 3 x 4/7 over 5 - 3 x 3/7 plus it
        {5, {1, 3, 7, 11}, 5.0f, 6.2857142f / 10.0f}, // column 1 adds energy, not S
        {7, {2, 5}, 6.0f, 0.48f},                     // (6 - 1.2) / (6 - 0.8 + 4.8)
        {12, {1, 3, 5}, 6.0f, 5.0f / 9.0f},           // (7 - 2) / (4 + 5)
        {19, {2, 5, 8, 11}, 4.0f, 0.625f},            // (8 - 3) / (3 + 5)
        {24, {3, 7, 11, 15, 19}, 5.0f, 5.0f / 9.0f},  // (9 - 4) / (4 + 5)
        {0, {1, 3}, 5.0f, 0.5f},
        {3, {1, 3}, 5.0f, 0.5f},
        {4, {1, 3}, 5.0f, 0.5f},
        {17, {1, 3}, 5.0f, 0.5f},
        {36, {1, 3}, 5.0f, 0.5f},
    };
    for (const Case& c : cases)
    {
        IntervalFixture f;
        f.log[10] = 4.0f;
        for (int column : c.litColumns)
            f.log[10 * (column + 1)] = 1.0f;
        const int low = 40, high = 40 + c.interval;
        f.row(low, 10, 21);
        if (c.interval != 0)
            f.table->energy[high] = c.upperEnergy;

        const float p = lowerNoteProbability(*f.table, f.log, low, high);
        EXPECT_NEAR(c.expected, p, 1e-6f) << c.interval;
        EXPECT_EQ(1.0f - p, lowerNoteProbability(*f.table, f.log, high, low)) << c.interval;
    }
}

// Two notes an octave apart as a filter result; the log spectrum decides between them.
struct OctavePair
{
    // The lower note 48 has harmonics at 10, 20, 30, 40; the upper note 60 at upperBins.
    OctavePair(std::vector<float> upperBins, bool upperFirst)
    {
        PitchCandidate low, high;
        low.note = 48;
        low.strength = 1.0f;
        low.harmonicCount = 4;
        for (int k = 0; k < 4; ++k)
            low.harmonics[k] = 10.0f * float(k + 1) + 0.4f; // rounds down to the bin
        high.note = 60;
        high.strength = 1.0f;
        high.harmonicCount = int(upperBins.size());
        for (size_t k = 0; k < upperBins.size(); ++k)
            high.harmonics[k] = upperBins[k];
        result.candidates =
            upperFirst ? std::vector<PitchCandidate>{high, low} : std::vector<PitchCandidate>{low, high};
        lowIndex = upperFirst ? 1 : 0;
    }

    std::vector<float> strengths() const
    {
        return {result.candidates[size_t(lowIndex)].strength,
                result.candidates[size_t(1 - lowIndex)].strength};
    }

    FilterResult result;
    int lowIndex;
};

TEST(IntervalAmbiguity, TheLoserOfAnOctaveLosesItsStrength)
{
    struct Case
    {
        const char* name;
        std::vector<float> lit; // bins where the log spectrum is 1
        std::vector<float> upperBins;
        std::vector<float> expected; // strengths of the lower and the upper note
    };
    const Case cases[] = {
        {"only the upper note's harmonics sound", {20, 40}, {20, 40}, {0.0f, 1.0f}},        // p = 1/3
        {"the upper note's own bins are silent", {10, 20, 30, 40}, {21, 41}, {1.0f, 0.0f}}, // p = 1
        {"between the bars", {10, 20, 40}, {20, 40}, {1.0f, 1.0f}},                         // p = 5/9
        {"undefined (0 / 0)", {}, {20, 40}, {1.0f, 1.0f}},
    };
    for (const Case& c : cases)
        for (bool upperFirst : {false, true})
        {
            IntervalFixture f;
            for (float b : c.lit)
                f.log[int(b)] = 1.0f;
            OctavePair pair(c.upperBins, upperFirst);
            resolveIntervalAmbiguities(*f.table, f.log, 0.65f, pair.result);
            EXPECT_EQ(c.expected, pair.strengths()) << c.name << (upperFirst ? ", upper first" : "");
        }
}

TEST(IntervalAmbiguity, BothBarsAreStrict)
{
    // A threshold x zeroes the upper note when p > x and the lower one when 1 - x > p: a p of
    // exactly x, or of exactly 1 - x, zeroes neither, while a threshold one step inside does.
    struct Case
    {
        std::vector<int> lit;
        bool upperBar; // probe the upper bar (x = p) or the lower one (x = 1 - p)
        bool stepInside;
        std::vector<float> expected; // strengths of the lower and the upper note
    };
    const Case cases[] = {
        {{10, 20, 30, 40}, true, false, {1.0f, 1.0f}}, // p = 2/3
        {{10, 20, 30, 40}, true, true, {1.0f, 0.0f}},
        {{20, 40}, false, false, {1.0f, 1.0f}}, // p = 1/3
        {{20, 40}, false, true, {0.0f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        IntervalFixture f;
        for (int b : c.lit)
            f.log[b] = 1.0f;
        f.row(48, 10, 4);
        const std::vector<int32_t> upper{20, 40};
        fillIntervalRow(*f.table, f.log, 60, upper.data(), 2);
        const float p = lowerNoteProbability(*f.table, f.log, 48, 60);

        float x = c.upperBar ? p : 1.0f - p;
        ASSERT_TRUE(c.upperBar || 1.0f - x == p);
        if (c.stepInside)
            x = std::nextafter(x, 0.0f);

        OctavePair pair({20, 40}, false);
        resolveIntervalAmbiguities(*f.table, f.log, x, pair.result);
        EXPECT_EQ(c.expected, pair.strengths()) << "p " << p << ", x " << x;
    }
}
} // namespace
