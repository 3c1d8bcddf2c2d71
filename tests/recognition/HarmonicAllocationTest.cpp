/*
 * Counts heap allocations over eight frames of the harmonic passes: the log-peak, onset and peak
 * passes, each after its own segmentPeaks call, then interval ambiguity resolution, and requires
 * none. The spectra, passes and results are built before the counter starts, so only per-frame
 * work is counted.
 */
#include "HarmonicPassFixture.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{
TEST(HarmonicAllocation, ThreePassesOfAFrameAllocateNothing)
{
    if (!AllocationCounter::isAvailable())
        GTEST_SKIP() << "the sanitizer owns malloc in this build";
    HarmonicPasses passes;
    HarmonicSpectrum s;
    s.note(45, 40.0f).note(52, 30.0f).note(57, 30.0f).note(61, 20.0f).note(64, 20.0f).floor(0.01f);
    const auto root = s.rootSpectrum();
    const auto flat = s.flattenedSpectrum();
    const auto log = s.logSpectrum();
    FilterResult main, onset, peak;

    // Each pass is preceded by its own segmentPeaks call, with its own note limit and threshold,
    // because segmentPeaks replaces the pass the analyser holds.
    auto frame = [&]
    {
        main.clear();
        passes.analyser->segmentPeaks(root.data(), log.data(), 5, 0.2f);
        passes.logPeakFilter.process(root.data(), *passes.analyser, main, passes.pitches, passes.salience);
        onset.clear();
        passes.analyser->segmentPeaks(root.data(), log.data(), 3, 0.5f);
        passes.onsetFilter->process(root.data(), 5.8f, *passes.analyser, onset);
        peak.clear();
        passes.analyser->segmentPeaks(flat.data(), log.data(), 5, 0.1f);
        passes.peakFilter.process(flat.data(), *passes.analyser, peak);
        resolveIntervalAmbiguities(*passes.analyser->intervalTable, log.data(), 0.65f, main);
    };

    AllocationCounter count;
    for (int i = 0; i < 8; ++i)
        frame();
    EXPECT_EQ(0, count.getCount());
    // Confirms the passes did real work: at least three candidates from the five-note chord.
    EXPECT_GE(main.candidates.size(), 3u);
}
} // namespace
