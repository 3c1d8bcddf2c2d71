/*
 * Checks the frame helpers of the spectrum analysis against values worked out by hand or against a
 * sorted copy. These are absolute sums, medians that leave their input as it was, quickSelect and
 * partitionAroundPivot on whole arrays and subranges, and a running mean whose sum is carried from
 * bin to bin. The rest are picking the stronger half of the local maxima, and splitting a frame
 * into segments that each run from just past a valley up to the next.
 */
#include "support/AllocationCounter.h"

#include "dsp/DspHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace
{
// Builds one spectrum frame of spectrumFrameBins values; the tests below index bin 1023 and expect
// a last segment end of 1024, so they take that count to be 1024.
std::vector<float> frame(float fill = 0.0f)
{
    return std::vector<float>(spectrumFrameBins, fill);
}
} // namespace

TEST(DspHelpers, SumAbs)
{
    const float values[] = {1.0f, -2.0f, 3.5f, -0.5f};
    EXPECT_EQ(sumAbs(values, 4), 7.0f);
    EXPECT_EQ(sumAbs(values, 1), 1.0f);
    EXPECT_EQ(sumAbs(values, 0), 0.0f);
    // A negative count sums nothing and gives 0, the same as a count of zero.
    EXPECT_EQ(sumAbs(values, -3), 0.0f);

    // Accumulated in index order in single precision: a large first term swallows small ones.
    const float ordered[] = {16777216.0f, 1.0f, 1.0f};
    // 16777216 is 2^24, where the spacing of floats is 2, so each added 1 rounds away; adding the
    // two ones first would have given 16777218.
    EXPECT_EQ(sumAbs(ordered, 3), 16777216.0f);
}

TEST(DspHelpers, MedianLeavesInputAlone)
{
    struct Case
    {
        std::vector<float> values;
        float median;
    };
    // Even counts average the two middle values: {9,-1,4,4,0,12} sorts to -1,0,4,4,9,12, so (4 +
    // 4) / 2 = 4.
    const Case cases[] = {
        {{3, 1, 2}, 2.0f},
        {{4, 1, 3, 2}, 2.5f},
        {{7}, 7.0f},
        {{5, 5}, 5.0f},
        {{1, 2, 2, 2, 3}, 2.0f},
        {{9, -1, 4, 4, 0, 12}, 4.0f},
        {{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 5.5f},
    };
    for (const Case& c : cases)
    {
        std::vector<float> input = c.values;
        EXPECT_EQ(median(input.data(), int(input.size())), c.median);
        EXPECT_EQ(input, c.values) << "median must work on a copy";
    }
}

TEST(DspHelpers, QuickMedianMatchesSortedMedianAndNeedsNoCopyForThreeAndFive)
{
    struct Case
    {
        std::vector<float> values;
        float median;
    };
    const Case cases[] = {
        {{5, 1, 4, 2, 3}, 3.0f}, {{2, 2, 1}, 2.0f},       {{1, 2, 3}, 2.0f},
        {{3, 2, 1}, 2.0f},       {{1, 3, 2}, 2.0f},       {{9, 9, 1, 1, 5}, 5.0f},
        {{1, 1, 1, 9, 9}, 1.0f}, {{4, 4, 4, 4, 4}, 4.0f}, {{0, 7}, 3.5f},
    };
    for (const Case& c : cases)
    {
        std::vector<float> input = c.values;
        EXPECT_EQ(quickMedian(input.data(), int(input.size())), c.median);
        EXPECT_EQ(input, c.values);
    }

    // Every ordering of five distinct and of five partly equal values.
    for (const std::vector<float>& base :
         {std::vector<float>{1, 2, 3, 4, 5}, std::vector<float>{1, 2, 2, 3, 3}})
    {
        std::vector<float> v = base;
        // next_permutation only walks forward from the order it is given, so sorting first makes
        // the loop visit every distinct ordering, 120 for the distinct values and 30 for the one
        // with repeats; base is already sorted, so base[2] is the median.
        std::sort(v.begin(), v.end());
        do
        {
            ASSERT_EQ(quickMedian(v.data(), 5), base[2]) << v[0] << v[1] << v[2] << v[3] << v[4];
        } while (std::next_permutation(v.begin(), v.end()));
    }

    // The count is only checked where the counter can hook the allocator; the arrays are const, so
    // quickMedian must handle sizes three and five without writing to them and without any heap
    // allocation.
    if (AllocationCounter::isAvailable())
    {
        const float five[] = {5, 1, 4, 2, 3};
        const float three[] = {2, 2, 1};
        AllocationCounter counter;
        quickMedian(five, 5);
        quickMedian(three, 3);
        EXPECT_EQ(counter.getCount(), 0);
    }
}

TEST(DspHelpers, QuickMedianOfSixteenIsMeanOfEighthAndNinthSmallest)
{
    std::vector<float> values(16);
    std::iota(values.begin(), values.end(), 1.0f);
    std::mt19937 rng(5);
    std::shuffle(values.begin(), values.end(), rng);
    // 1..16 in any order: the eighth and ninth smallest are 8 and 9, so the median is 8.5.
    EXPECT_EQ(quickMedian(values.data(), 16), 8.5f);
}

TEST(DspHelpers, QuickSelectFindsEveryRankAndPartitionPlacesPivot)
{
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> value(-20, 20);
    for (int trial = 0; trial < 20; ++trial)
    {
        // Lengths 1, 4, 7 and so on up to 58, with integer values from -20 to 20 so repeats are
        // common.
        std::vector<float> values(size_t(1 + trial * 3));
        for (float& v : values)
            v = float(value(rng));
        std::vector<float> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const int hi = int(values.size()) - 1;
        for (int k = 0; k <= hi; ++k)
        {
            // quickSelect reorders the array it is given, so each rank starts from a fresh copy.
            std::vector<float> work = values;
            ASSERT_EQ(quickSelect(work.data(), k, 0, hi), sorted[size_t(k)]) << "rank " << k;
        }

        std::vector<float> work = values;
        const int pivotIndex = hi / 2;
        const float pivot = work[size_t(pivotIndex)];
        const int p = partitionAroundPivot(work.data(), pivotIndex, 0, hi);
        ASSERT_EQ(work[size_t(p)], pivot);
        for (int i = 0; i < p; ++i)
            ASSERT_LT(work[size_t(i)], pivot);
        for (int i = p + 1; i <= hi; ++i)
            ASSERT_GE(work[size_t(i)], pivot);
    }
}

TEST(DspHelpers, QuickSelectWorksInsideASubrange)
{
    // k is an index into the whole array: sorting elements 1..4 would put 3 at index 2.
    float values[] = {100, 5, 3, 9, 1, -100};
    EXPECT_EQ(quickSelect(values, 2, 1, 4), 3.0f);
    EXPECT_EQ(quickSelect(values, 4, 1, 4), 9.0f);
    EXPECT_EQ(values[0], 100.0f);
    EXPECT_EQ(values[5], -100.0f);
}

TEST(DspHelpers, RunningMean)
{
    std::vector<float> ramp = frame();
    std::iota(ramp.begin(), ramp.end(), 0.0f);
    std::vector<float> out = frame(-1.0f);

    runningMean(ramp.data(), 4, out.data());
    struct Case
    {
        int bin;
        float mean;
    };
    // Width 4 averages one bin below and two above. At the bottom the window is cut short, so bin
    // 0 averages 0, 1 and 2 to 1.0. At the top it stays four wide and stops sliding, so bins 1021
    // to 1023 all average 1020..1023 to 1021.5.
    for (const Case c : {Case{0, 1.0f}, Case{1, 1.5f}, Case{2, 2.5f}, Case{10, 10.5f}, Case{1020, 1020.5f},
                         Case{1021, 1021.5f}, Case{1022, 1021.5f}, Case{1023, 1021.5f}})
        EXPECT_EQ(out[size_t(c.bin)], c.mean) << "width 4, bin " << c.bin;

    // Width 18: eight bins below and nine above away from the edges; the last 18 bins at the top.
    runningMean(ramp.data(), 18, out.data());
    EXPECT_EQ(out[0], 4.5f);       // mean of 0..9
    EXPECT_EQ(out[100], 100.5f);   // mean of 92..109
    EXPECT_EQ(out[1023], 1014.5f); // mean of 1006..1023
    EXPECT_EQ(out[1015], 1014.5f);

    // Odd width 1 is the identity.
    runningMean(ramp.data(), 1, out.data());
    EXPECT_EQ(out, ramp);
}

TEST(DspHelpers, RunningMeanUpdatesItsSumIncrementally)
{
    // The ones added while a huge bin was in the sum are lost to rounding and stay lost after
    // it leaves: the sum is carried along, never recomputed from the bins in the window.
    std::vector<float> in = frame(1.0f);
    in[0] = 1e8f;
    std::vector<float> out = frame();
    runningMean(in.data(), 4, out.data());
    // Near 1e8 the spacing of floats is 8, so each 1 added there rounds away; the true mean at bin
    // 50 would be 1.
    EXPECT_EQ(out[50], 0.0f);
}

TEST(DspHelpers, PickSpectralPeaksKeepsTheStrongerHalfInBinOrder)
{
    struct Peak
    {
        int bin;
        float value;
    };
    struct Case
    {
        const char* name;
        std::vector<Peak> peaks;
        std::vector<int> kept;
    };
    // On a zero frame each set bin is an isolated peak. Half the peaks, rounded down, are kept,
    // the largest values win and the result stays in bin order: five peaks keep two, 6 at bin 200
    // and 5 at bin 400, and one peak keeps none.
    const Case cases[] = {
        {"four peaks", {{10, 5}, {40, 9}, {70, 7}, {100, 1}}, {40, 70}},
        {"one peak", {{500, 3}}, {}},
        {"three peaks", {{20, 2}, {30, 8}, {900, 4}}, {30}},
        {"five peaks", {{5, 1}, {200, 6}, {300, 2}, {400, 5}, {1000, 3}}, {200, 400}},
        {"edge bins are never peaks", {{1022, 50}, {10, 5}, {20, 6}}, {20}},
        {"bin 1 can be a peak", {{1, 9}, {600, 2}}, {1}},
        {"none", {}, {}},
    };
    for (const Case& c : cases)
    {
        std::vector<float> spectrum = frame();
        for (const Peak& p : c.peaks)
            spectrum[size_t(p.bin)] = p.value;
        std::vector<SpectralPeak> peaks;
        pickSpectralPeaks(spectrum.data(), peaks);
        std::vector<int> bins;
        for (const SpectralPeak& p : peaks)
        {
            bins.push_back(p.bin);
            EXPECT_EQ(p.value, spectrum[size_t(p.bin)]) << c.name;
        }
        EXPECT_EQ(bins, c.kept) << c.name;
    }
}

TEST(DspHelpers, PickSpectralPeaksIgnoresFlatTopsAndTheTopBins)
{
    std::vector<float> spectrum = frame();
    spectrum[50] = spectrum[51] = 9.0f; // flat top: no peak
    spectrum[100] = 3.0f;
    spectrum[200] = 4.0f;
    spectrum[1023] = 100.0f;
    std::vector<SpectralPeak> peaks;
    pickSpectralPeaks(spectrum.data(), peaks);
    // Only 100 and 200 count as peaks, and half of two keeps one, the stronger at 200.
    ASSERT_EQ(peaks.size(), 1u);
    EXPECT_EQ(peaks[0].bin, 200);
}

TEST(DspHelpers, FindPeakSegments)
{
    std::vector<float> spectrum = frame();
    // Rise from bin 0 to a peak at 5, fall to a valley at 9, rise to a peak at 12, fall to 0
    // at 16, a flat-bottomed valley 16..18, then a peak at 20.
    const float shape[] = {0, 1, 2, 3, 4, 9, 7, 5, 3, 1, 2, 3, 8, 6, 4, 2, 0, 0, 0, 3, 5, 1};
    std::copy(std::begin(shape), std::end(shape), spectrum.begin());
    std::vector<int32_t> starts, peaks;
    findPeakSegments(spectrum.data(), starts, peaks);
    EXPECT_EQ(peaks, (std::vector<int32_t>{5, 12, 20}));
    // Each start is the bin after the valley before its peak, or 0 before the first valley: 10
    // follows the valley at 9, and 19 follows the last bin of the flat valley 16..18.
    EXPECT_EQ(starts, (std::vector<int32_t>{0, 10, 19}));

    std::vector<int32_t> ends;
    makeSegmentEnds(starts, ends);
    // Each end is the next segment's start; the last is the frame length 1024.
    EXPECT_EQ(ends, (std::vector<int32_t>{10, 19, 1024}));
}

TEST(DspHelpers, FindPeakSegmentsWithoutValleyStartsAtZeroAndSkipsFlatTops)
{
    std::vector<float> spectrum = frame();
    for (int i = 0; i < 30; ++i)
        spectrum[size_t(i)] = float(i);
    spectrum[30] = spectrum[31] = 40.0f; // flat top: no peak, and no valley either
    spectrum[32] = 35.0f;
    spectrum[33] = 38.0f;   // valley at 32
    spectrum[34] = 20.0f;   // peak at 33
    spectrum[1022] = 10.0f; // not examined as a peak
    std::vector<int32_t> starts, peaks;
    findPeakSegments(spectrum.data(), starts, peaks);
    EXPECT_EQ(peaks, (std::vector<int32_t>{33}));
    // The peak at 33 opens its segment just past the valley at 32.
    EXPECT_EQ(starts, (std::vector<int32_t>{33}));
}

TEST(DspHelpers, MakeSegmentEnds)
{
    struct Case
    {
        std::vector<int32_t> starts;
        std::vector<int32_t> ends;
    };
    // A trailing start of 1024 opens no segment, so starts {0, 1024} give the single end 1024, and
    // no starts give no ends.
    const Case cases[] = {
        {{0, 10}, {10, 1024}}, {{0}, {1024}}, {{}, {}}, {{3, 40, 41, 700}, {40, 41, 700, 1024}},
        {{0, 1024}, {1024}},
    };
    for (const Case& c : cases)
    {
        std::vector<int32_t> ends;
        makeSegmentEnds(c.starts, ends);
        EXPECT_EQ(ends, c.ends);
    }
}
