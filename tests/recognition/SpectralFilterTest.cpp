/*
 * Checks the spectral peak filters that work on the shared analyser of HarmonicPasses. Most tests
 * fill the fixture's input frame, have the analyser segment peaks, then run the log-peak, plain
 * peak or onset filter and read back the analyser's peak labels and peak spectrum. Each filter's
 * process call follows a segmentPeaks call, whose labels the filter then reads and, for the
 * log-peak filter, may clear. The onset filter's static helpers are also driven directly on
 * hand-made difference spectra. These pin down its history index, value compression, note cut-off
 * and peak-spectrum windows.
 */
#include "HarmonicPassFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// A float v whose excess over its own 36-bin running mean, v - v / 36, is exactly target.
float spikeWithExcess(float target)
{
    // Algebraically v - v / 36 equals target here, since v * 35 / 36 = target, but float rounding
    // can miss by an ulp. The loop therefore walks outwards, alternating above and below and
    // moving 1e-9 further every second step, until the excess matches exactly.
    float v = target * 36.0f / 35.0f;
    for (int step = 0; step < 4000; ++step)
    {
        const float candidate = step % 2 == 0 ? v + float(step / 2) * 1e-9f : v - float(step / 2) * 1e-9f;
        if (candidate - candidate / 36.0f == target)
            return candidate;
    }
    // Zero means no exact value was found within 4000 tries; callers assert against it before use.
    return 0.0f;
}

TEST(LogPeakFilter, KeepsBinsAtLeastATenthAboveTheRunningMean)
{
    struct Case
    {
        float excess;
        bool kept;
    };
    // 0.1 lies exactly on the threshold and is kept, while 0.0999 falls just short, so the test
    // fixes an at-least comparison rather than a strictly-above one.
    for (const Case& c : {Case{0.1f, true}, Case{0.0999f, false}})
    {
        const float v = spikeWithExcess(c.excess);
        ASSERT_NE(0.0f, v) << c.excess;
        HarmonicPasses passes;
        // Every other bin stays zero, so the spike's running mean is just v / 36 and its excess is
        // exactly the chosen value.
        passes.input.fill(0.0f);
        passes.input[500] = v;
        passes.log.fill(0.0f);
        passes.analyser->segmentPeaks(passes.input.data(), passes.log.data(), 5, 0.2f);
        // The spike must already carry a label here; otherwise a missing label afterwards would
        // say nothing about the log-peak filter.
        ASSERT_GT(passes.analyser->peakLabel[500], 0);

        FilterResult result;
        passes.logPeakFilter.process(passes.input.data(), *passes.analyser, result, passes.pitches,
                                     passes.salience);
        EXPECT_EQ(c.kept, passes.analyser->peakLabel[500] > 0) << c.excess;
        // A kept spike of about 0.103 reads 0.5, because kept bins are raised to one half; a
        // dropped spike reads zero.
        EXPECT_EQ(c.kept ? 0.5f : 0.0f, passes.analyser->peakSpectrum[500]) << c.excess;
        // Both flags are switched on in the kept case and in the dropped case alike.
        EXPECT_TRUE(passes.analyser->smoothHarmonics);
        EXPECT_TRUE(passes.analyser->resolveAmbiguities);
    }
}

TEST(LogPeakFilter, KeptBinsAreRaisedToAtLeastOneHalf)
{
    HarmonicPasses passes;
    passes.input.fill(0.0f);
    passes.input[300] = 0.2f;
    passes.input[600] = 3.0f;
    passes.log.fill(0.0f);
    passes.analyser->segmentPeaks(passes.input.data(), passes.log.data(), 5, 0.2f);
    FilterResult result;
    passes.logPeakFilter.process(passes.input.data(), *passes.analyser, result, passes.pitches,
                                 passes.salience);
    // 0.2 is below one half and is lifted to 0.5, while 3.0 already exceeds it and passes
    // unchanged.
    EXPECT_EQ(0.5f, passes.analyser->peakSpectrum[300]);
    EXPECT_EQ(3.0f, passes.analyser->peakSpectrum[600]);
    EXPECT_EQ(0.0f, passes.analyser->peakSpectrum[301]); // unlabelled
}

TEST(SpectralFilters, AnAllZeroFrameNamesNothing)
{
    HarmonicPasses passes;
    passes.input.fill(0.0f);
    passes.log.fill(0.0f);
    // Each filter must leave no label, a zero peak spectrum and no candidates. The result is
    // cleared before each filter so that candidates cannot carry over from the one before.
    auto check = [&](const char* name)
    {
        for (int b = 0; b < spectrumFrameBins; ++b)
        {
            ASSERT_EQ(0, passes.analyser->peakLabel[b]) << name << " " << b;
            ASSERT_EQ(0.0f, passes.analyser->peakSpectrum[b]) << name << " " << b;
        }
        EXPECT_TRUE(passes.result.candidates.empty()) << name;
    };

    passes.result.clear();
    passes.analyser->segmentPeaks(passes.input.data(), passes.log.data(), 5, 0.2f);
    passes.logPeakFilter.process(passes.input.data(), *passes.analyser, passes.result, passes.pitches,
                                 passes.salience);
    check("LogPeak");

    passes.result.clear();
    passes.analyser->segmentPeaks(passes.input.data(), passes.log.data(), 3, 0.5f);
    // 5.8 is the frame period in milliseconds, the same quantity that referenceIndex takes.
    passes.onsetFilter->process(passes.input.data(), 5.8f, *passes.analyser, passes.result);
    check("Onset");

    passes.result.clear();
    passes.analyser->segmentPeaks(passes.input.data(), passes.log.data(), 5, 0.1f);
    passes.peakFilter.process(passes.input.data(), *passes.analyser, passes.result);
    check("Peak");
}

TEST(PeakFilter, ScoresTheLabelledBinsOnly)
{
    HarmonicPasses passes;
    HarmonicSpectrum s;
    s.note(52, 40.0f).floor(0.01f);
    passes.peak(s);
    // Labelled bins copy the input value unchanged, without the raise to one half that the
    // log-peak filter applies; every other bin is zero.
    for (int b = 0; b < spectrumFrameBins; ++b)
        ASSERT_EQ(passes.analyser->peakLabel[b] > 0 ? passes.input[size_t(b)] : 0.0f,
                  passes.analyser->peakSpectrum[b])
            << b;
    // Unlike the log-peak filter, the plain peak filter leaves harmonic smoothing off.
    EXPECT_FALSE(passes.analyser->smoothHarmonics);
}

TEST(OnsetFilter, ReferenceLiesAbout20MsBack)
{
    struct Case
    {
        float periodMs;
        int entry;
    };
    // The entry changes at 4, 5, 6.25 and 12.5 ms, and a period exactly on a bound takes the
    // smaller entry: 3.99 gives 4 but 4.0 gives 3. Entry i held the frame i + 1 frames back before
    // the shift, so at 3.99 ms the reference is 5 frames back, about 20 ms.
    const Case cases[] = {{2.9f, 4},  {3.99f, 4},  {4.0f, 3},   {4.99f, 3}, {5.0f, 2}, {5.805f, 2},
                          {6.25f, 1}, {11.61f, 1}, {12.49f, 1}, {12.5f, 0}, {23.2f, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.entry, OnsetFilter::referenceIndex(c.periodMs)) << c.periodMs;
}

TEST(OnsetFilter, ComparesWithTheChosenHistoryEntryAndShiftsIt)
{
    // Five flat frames 1..5, then a frame of 10 at 5.8 ms: the reference is three frames back (3).
    HarmonicPasses passes;
    passes.log.fill(0.0f);
    for (int frame = 1; frame <= 6; ++frame)
    {
        // Flat frames make every bin equal, so any bin index can be read back below.
        passes.input.fill(frame == 6 ? 10.0f : float(frame));
        passes.result.clear();
        passes.analyser->segmentPeaks(passes.input.data(), passes.log.data(), 3, 0.5f);
        passes.onsetFilter->process(passes.input.data(), 5.8f, *passes.analyser, passes.result);
    }
    // 10 less the reference 3 is 7, which is above one and is therefore compressed to its square
    // root.
    EXPECT_EQ(std::sqrt(7.0f), passes.onsetFilter->difference[100]);
    // After frame 6, the newest frame sits at entry 0 and frame 1 has been shifted out.
    const float expectedHistory[] = {10.0f, 5.0f, 4.0f, 3.0f, 2.0f};
    for (int i = 0; i < OnsetFilter::historyLength; ++i)
        EXPECT_EQ(expectedHistory[i], passes.onsetFilter->history[i][700]) << i;
}

TEST(OnsetFilter, CompressesLargeValues)
{
    struct Case
    {
        float in, out;
    };
    // Magnitudes above one become their signed square root, so 4 gives 2 and -9 gives -3; values
    // from -1 to 1, including zero, are left as they are.
    const Case cases[] = {{4.0f, 2.0f},   {-9.0f, -3.0f}, {1.0f, 1.0f},
                          {-1.0f, -1.0f}, {-0.5f, -0.5f}, {0.0f, 0.0f}};
    // compressLargeValues works on a whole frame, so the cases occupy the first bins of a zeroed,
    // frame-sized buffer.
    std::vector<float> values(spectrumFrameBins, 0.0f);
    for (size_t i = 0; i < std::size(cases); ++i)
        values[i] = cases[i].in;
    OnsetFilter::compressLargeValues(values.data());
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].out, values[i]) << cases[i].in;
}

TEST(OnsetFilter, KeepsNotesUntilTheEnergyHalves)
{
    struct Case
    {
        std::vector<float> energies;
        size_t kept;
    };
    // A note is dropped, together with every note after it, once its energy falls below half of
    // the note before it. From 6 to 2.9 the cut comes at 2.9 (below 3) and takes 8 with it. From 5
    // to 2.5 the note is kept, because exactly half stays. From 4 to 1.9 it drops. A rise never
    // cuts, and empty or single lists are unchanged.
    const Case cases[] = {{{10, 6, 2.9f, 8}, 2}, {{10, 5, 2.5f}, 3}, {{10}, 1}, {{}, 0}, {{1, 4, 1.9f}, 2}};
    for (const Case& c : cases)
    {
        std::vector<PitchCandidate> notes(c.energies.size());
        for (size_t i = 0; i < notes.size(); ++i)
            notes[i].energy = c.energies[i];
        OnsetFilter::keepUntilEnergyFalls(notes);
        EXPECT_EQ(c.kept, notes.size()) << c.energies.size();
    }
}

// Difference spectra for buildPeakSpectrum: a gently rising line, which has no local maximum,
// with bumps added.
std::vector<float> risingLine()
{
    std::vector<float> d(spectrumFrameBins);
    for (int b = 0; b < spectrumFrameBins; ++b)
        d[size_t(b)] = 0.001f * float(b);
    return d;
}

TEST(OnsetFilter, PeakSpectrumOnlyNearMaximaAndInsideTheBands)
{
    // Each bin looks for a maximum within 2 bins below 300, 3 below 512 and 4 above; a bump at
    // 299 thus reaches bin 302 (whose window is 3) but not 296.
    auto window = [](int b)
    {
        return b < 300 ? 2 : b < 512 ? 3 : 4;
    };
    for (int bump : {200, 299, 400, 511, 700, 1019})
    {
        std::vector<float> d = risingLine();
        // The bump becomes the only local maximum, so every written bin must lie within reach of
        // it.
        d[size_t(bump)] = 5.0f;
        std::vector<float> out(spectrumFrameBins, 0.0f);
        OnsetFilter::buildPeakSpectrum(d.data(), out.data());
        for (int b = 0; b < spectrumFrameBins; ++b)
        {
            // Output is written only for bins 12 to 1020, and a bin is written when the bump lies
            // inside that bin's own window. For the bump at 511, bins 508 to 515 qualify: 508
            // reaches 3 bins, while 512 to 515 reach 4.
            const bool near = b >= 12 && b <= 1020 && std::abs(b - bump) <= window(b);
            EXPECT_EQ(near, out[size_t(b)] != 0.0f) << "bump " << bump << ", bin " << b;
        }
    }

    // No maximum anywhere: nothing is written, however large the differences.
    std::vector<float> ramp(spectrumFrameBins);
    for (int b = 0; b < spectrumFrameBins; ++b)
        ramp[size_t(b)] = 100.0f * float(b);
    std::vector<float> out(spectrumFrameBins, 0.0f);
    OnsetFilter::buildPeakSpectrum(ramp.data(), out.data());
    for (float v : out)
        ASSERT_EQ(0.0f, v);
}

TEST(OnsetFilter, FlatDifferencesLeaveTheEdgeBinsUnwritten)
{
    std::vector<float> d(spectrumFrameBins, 1.0f); // every bin ties with its neighbours: all maxima
    std::vector<float> out(spectrumFrameBins, 0.0f);
    OnsetFilter::buildPeakSpectrum(d.data(), out.data());
    // Since every bin is a maximum, this shows the written band is exactly 12 to 1020: bins below
    // 12 and above 1020 are never touched.
    for (int b = 0; b < spectrumFrameBins; ++b)
        EXPECT_EQ(b >= 12 && b <= 1020, out[size_t(b)] != 0.0f) << b;
}

TEST(OnsetFilter, FlankBinsTakeTheWidenedSum)
{
    // A maximum of 5 at bin 100 over flanks 1, 2 | 2, 1 and a background bump of 0.25 at 96:
    // core (3 bins) plus the falling flanks beyond it, less two background bins on each side.
    std::vector<float> d(spectrumFrameBins, 0.0f);
    d[96] = 0.25f;
    d[98] = 1.0f;
    d[99] = 2.0f;
    d[100] = 5.0f;
    d[101] = 2.0f;
    d[102] = 1.0f;
    std::vector<float> out(spectrumFrameBins, 0.0f);
    OnsetFilter::buildPeakSpectrum(d.data(), out.data());
    EXPECT_EQ(8.0f - 0.25f + 3.0f, out[99]);  // core 1+2+5, left stops at 97, right 2+1
    EXPECT_EQ(9.0f + 0.75f + 1.0f, out[100]); // core 2+5+2, left 1 - 0.25, right 1
    // The helpers give the flank parts on their own: 0.75 is bin 98's 1 less the 0.25 background,
    // and 3.0 is the 2 and 1 to the right.
    EXPECT_EQ(OnsetFilter::sumFallingLeft(d.data(), 100, 99, 2, 2), 0.75f);
    EXPECT_EQ(OnsetFilter::sumFallingRight(d.data(), 99, 100, 2, 2), 3.0f);
}

TEST(OnsetFilter, RightFlankStopsAtTheFrameEnd)
{
    std::vector<float> d(spectrumFrameBins, 0.0f);
    // The maximum's own 4 is not part of the flank sum; only the bins after 1019 are added.
    d[1019] = 4.0f;
    d[1020] = 3.0f;
    d[1021] = 2.0f;
    d[1022] = 1.0f;
    d[1023] = 0.5f;
    // From 1019 the flank adds 3, 2, 1 and 0.5 (i stops at 1023); no background lies beyond.
    EXPECT_EQ(6.5f, OnsetFilter::sumFallingRight(d.data(), 1019, 1019, 4, 4));
}
} // namespace
