/*
 * Checks the window tables that createWindow builds for each kind and length against reference
 * samples, and checks that sharedWindow hands out one table per kind and length. The early tests
 * read single elements through operator[] and getSize on what createWindow returns. The later
 * tests compare a shared table element by element with a freshly built one through getData. The
 * last two tests work on the process-wide store behind sharedWindow: one measures the glibc heap
 * through mallinfo2 before and after letting 2000 shared windows go, and the other has eight
 * threads request and release the same window at once.
 */
#include "dsp/SharedWindows.h"
#include "dsp/Windows.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <thread>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace
{
// One row of reference data: the kind passed to createWindow, the length, and the five samples
// named beside at, all compared with exact float equality.
struct WindowSamples
{
    int kind;
    // Every row has n of at least 5, so the five indices used in the test are distinct and in
    // range; for n = 5 they are 0, 1, 2, 3 and 4.
    uint32_t n;
    float at[5]; // elements 0, 1, n / 2, n - 2, n - 1
};

// Reference values computed independently in double precision and rounded to float once.
const WindowSamples windowTable[] = {
    {0, 5, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
    {0, 64, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
    {0, 2229, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
    {0, 8192, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
    {1, 5, {0.0f, 0.5f, 1.0f, 1.0f, 1.0f}},
    {1, 64, {0.0f, 0.0024846124f, 1.0f, 1.0f, 1.0f}},
    {1, 2229, {0.0f, 1.98824137e-06f, 1.0f, 1.0f, 1.0f}},
    {1, 8192, {0.0f, 1.47104473e-07f, 1.0f, 1.0f, 1.0f}},
    {2, 5, {0.0799999982f, 0.540000021f, 1.0f, 0.540000021f, 0.0799999982f}},
    {2, 64, {0.0799999982f, 0.0822858438f, 0.999428213f, 0.0822858438f, 0.0799999982f}},
    {2, 2229, {0.0799999982f, 0.0800018311f, 1.0f, 0.0800018311f, 0.0799999982f}},
    {2, 8192, {0.0799999982f, 0.0800001323f, 0.99999994f, 0.0800001323f, 0.0799999982f}},
    {3, 5, {0.0f, 0.5f, 1.0f, 0.5f, 0.0f}},
    {3, 64, {0.0f, 0.0024846124f, 0.999378443f, 0.0024846124f, 0.0f}},
    {3, 2229, {0.0f, 1.98824137e-06f, 1.0f, 1.98824137e-06f, 0.0f}},
    {3, 8192, {0.0f, 1.47104473e-07f, 0.99999994f, 1.47104473e-07f, 0.0f}},
    {4, 5, {0.0f, 0.5f, 1.0f, 0.5f, 0.0f}},
    {4, 64, {0.0f, 0.0024846124f, 0.999378443f, 0.0024846124f, 0.0f}},
    {4, 2229, {0.0f, 1.98824137e-06f, 1.0f, 1.98824137e-06f, 0.0f}},
    {4, 8192, {0.0f, 1.47104473e-07f, 0.99999994f, 1.47104473e-07f, 0.0f}},
    {5, 5, {-1.38777878e-17f, 0.340000004f, 1.0f, 0.340000004f, -1.38777878e-17f}},
    {5, 64, {-1.38777878e-17f, 0.000898411323f, 0.998980939f, 0.000898411323f, -1.38777878e-17f}},
    {5, 2229, {-1.38777878e-17f, 7.15769374e-07f, 1.0f, 7.15769374e-07f, -1.38777878e-17f}},
    {5, 8192, {-1.38777878e-17f, 5.29576241e-08f, 0.99999994f, 5.29576241e-08f, -1.38777878e-17f}},
    {6, 5, {5.99999985e-05f, 0.217470005f, 1.0f, 0.217470005f, 5.99999985e-05f}},
    {6, 64, {5.99999985e-05f, 0.000204101409f, 0.998560488f, 0.000204101409f, 5.99999985e-05f}},
    {6, 2229, {5.99999985e-05f, 6.01124957e-05f, 1.0f, 6.01124957e-05f, 5.99999985e-05f}},
    {6, 8192, {5.99999985e-05f, 6.00083222e-05f, 0.99999994f, 6.00083222e-05f, 5.99999985e-05f}},
    {7, 5, {0.36787945f, 0.697676301f, 0.960789442f, 0.960789442f, 0.697676301f}},
    {7, 64, {0.36787945f, 0.391223401f, 1.0f, 0.415236831f, 0.391223401f}},
    {7, 2229, {0.36787945f, 0.3685399f, 0.999999821f, 0.369200975f, 0.3685399f}},
    {7, 8192, {0.36787945f, 0.368059099f, 1.0f, 0.368238777f, 0.368059099f}},
    {8, 5, {0.555555582f, 0.888888896f, 1.0f, 0.888888896f, 0.555555582f}},
    {8, 64, {0.0605917163f, 0.119289942f, 0.99976331f, 0.119289942f, 0.0605917163f}},
    {8, 2229, {0.00179291761f, 0.00358422659f, 1.0f, 0.00358422659f, 0.00179291761f}},
    {8, 8192, {0.00048816207f, 0.00097620493f, 1.0f, 0.00097620493f, 0.00048816207f}},
    {9, 5, {0.0f, 0.5f, 1.0f, 0.888888896f, 0.555555582f}},
    {9, 64, {0.0f, 0.0024846124f, 0.99976331f, 0.119289942f, 0.0605917163f}},
    {9, 2229, {0.0f, 1.98824137e-06f, 1.0f, 0.00358422659f, 0.00179291761f}},
    {9, 8192, {0.0f, 1.47104473e-07f, 1.0f, 0.00097620493f, 0.00048816207f}},
    {10, 5, {0.166666672f, 0.5f, 0.833333313f, 0.833333313f, 0.5f}},
    {10, 64, {0.0153846154f, 0.0461538471f, 1.0f, 0.0769230798f, 0.0461538471f}},
    {10, 2229, {0.000448430481f, 0.0013452915f, 0.999551594f, 0.00224215258f, 0.0013452915f}},
    {10, 8192, {0.000122055411f, 0.000366166234f, 1.0f, 0.000610277057f, 0.000366166234f}},
    {11, 5, {0.204884768f, 0.726925254f, 1.0f, 0.726925254f, 0.204884768f}},
    {11, 64, {0.204884768f, 0.234717652f, 0.99969393f, 0.234717652f, 0.204884768f}},
    {11, 2229, {0.204884768f, 0.20571287f, 1.0f, 0.20571287f, 0.204884768f}},
    {11, 8192, {0.204884768f, 0.205109864f, 1.0f, 0.205109864f, 0.204884768f}},
    {12, 5, {0.0f, 1.0f, 1.0f, 1.0f, 0.0f}},
    {12, 64, {0.0f, 1.0f, 1.0f, 1.0f, 0.0f}},
    {12, 2229, {0.0f, 0.0197510067f, 1.0f, 0.0197447054f, 5.74486569e-10f}},
    {12, 8192, {0.0f, 0.00147032377f, 1.0f, 0.00146996486f, 5.74486569e-10f}},
    {13, 5, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {13, 64, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {13, 2229, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {13, 8192, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {14, 5, {0.000913043506f, -0.0560434796f, 1.00873911f, -0.0560434796f, 0.000913043506f}},
    {14, 64, {0.000913043506f, 0.000635303964f, 1.00574315f, 0.000635303964f, 0.000913043506f}},
    {14, 2229, {0.000913043506f, 0.000912824587f, 1.00873911f, 0.000912824587f, 0.000913043506f}},
    {14, 8192, {0.000913043506f, 0.000913027325f, 1.00873899f, 0.000913027325f, 0.000913043506f}},
    {15, 5, {0.0f, 0.183939725f, 1.0f, 0.183939725f, 0.0f}},
    {15, 64, {0.0f, 0.000358297606f, 0.968150437f, 0.000358297606f, 0.0f}},
    {15, 2229, {0.0f, 2.69562719e-07f, 1.0f, 2.69562719e-07f, 0.0f}},
    {15, 8192, {0.0f, 1.99181489e-08f, 0.9997558f, 1.99181489e-08f, 0.0f}},
    {16, 5, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {16, 64, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {16, 2229, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {16, 8192, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {-1, 5, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {-1, 64, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {-1, 2229, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {-1, 8192, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
};
} // namespace

// The check is exact rather than within a tolerance, so a change that alters even one rounding in
// how a window is computed shows up here.
TEST(Windows, FirstMiddleAndLastSamplesOfEveryKind)
{
    for (const WindowSamples& w : windowTable)
    {
        const auto window = createWindow(w.kind, w.n);
        // ASSERT rather than EXPECT ends the test before indexing, because the indices below
        // assume the window holds exactly w.n elements.
        ASSERT_EQ(window->getSize(), w.n);
        // For n = 64 the indices are 0, 1, 32, 62 and 63. For even n, index n / 2 is one of the
        // two central samples, so symmetric rows such as kind 3 at 64 hold 0.999378443 there
        // rather than 1.
        const uint32_t index[5] = {0, 1, w.n / 2, w.n - 2, w.n - 1};
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ((*window)[index[j]], w.at[j])
                << "kind " << w.kind << " n " << w.n << " element " << index[j];
    }
}

// Short windows are compared within 1e-4 so the expected values can be written with few digits,
// and each window's length is taken from the size of its expected vector.
TEST(Windows, ShortWindowsHaveTheirDocumentedShapes)
{
    struct Case
    {
        int kind;
        std::vector<float> values;
    };
    // Kinds 13, 16 and -3 give all zeros, matching the all-zero table rows for 13, 16 and -1. Kind
    // 9 takes the rising values of kind 3 and the falling values of kind 8, as its table rows
    // show.
    const Case cases[] = {
        {0, {1, 1, 1, 1}},
        {13, {0, 0, 0, 0}},
        {16, {0, 0, 0, 0}},
        {-3, {0, 0, 0, 0}},
        {2, {0.08f, 0.54f, 1, 0.54f, 0.08f}},
        {3, {0, 0.5f, 1, 0.5f, 0}},
        {4, {0, 0.5f, 1, 0.5f, 0}},
        {1, {0, 0.75f, 1, 1}},
        {8, {0.75f, 1, 0.75f}},
        {9, {0, 0.75f, 0.96f, 0.64f}},
        {10, {0.25f, 0.75f, 0.75f}},
        {15, {0, 1, 0}},
        {14, {0.0009f, -0.056f, 1.0087f, -0.056f, 0.0009f}},
        {11, {0.2049f, 1, 0.2049f}},
        {7, {0.3679f, 0.6977f, 0.9608f, 0.9608f, 0.6977f}},
    };
    for (const Case& c : cases)
    {
        const auto window = createWindow(c.kind, uint32_t(c.values.size()));
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_NEAR((*window)[uint32_t(i)], c.values[i], 1e-4f) << "kind " << c.kind << " element " << i;
    }
}

// Kind 12 at 300 samples drops below 1 only at samples 0, 1, 298 and 299, and samples 1 and 298
// agree within 5e-4, so the taper is mirrored at both ends.
TEST(Windows, TukeyTapersOnlyItsOuterPercent)
{
    const auto w300 = createWindow(12, 300);
    EXPECT_FLOAT_EQ((*w300)[0], 0.0f);
    EXPECT_NEAR((*w300)[1], 0.753f, 5e-4f);
    // ASSERT_EQ stops at the first flat sample that is not exactly 1, rather than reporting up to
    // 296 failures.
    for (uint32_t i = 2; i <= 297; ++i)
        ASSERT_EQ((*w300)[i], 1.0f) << i;
    EXPECT_NEAR((*w300)[298], 0.753f, 5e-4f);
    // The last sample gets a tolerance rather than an exact zero: the table row for kind 12 at
    // 2229 shows that the last sample can be a tiny non-zero value, 5.74486569e-10.
    EXPECT_NEAR((*w300)[299], 0.0f, 1e-6f);

    // At length 10 the taper reaches only the two end samples.
    const auto w10 = createWindow(12, 10);
    EXPECT_NEAR((*w10)[0], 0.0f, 1e-6f);
    EXPECT_NEAR((*w10)[9], 0.0f, 1e-6f);
    for (uint32_t i = 1; i <= 8; ++i)
        EXPECT_EQ((*w10)[i], 1.0f) << i;
}

// A length of 70000 is above 65535, so a length or index held in 16 bits would show up here. The
// exact values pin the shape at the start, the quarter point, the middle and the end.
TEST(Windows, GaussianKeepsItsShapeBeyond65535Samples)
{
    const uint32_t n = 70000;
    const auto window = createWindow(7, n);
    EXPECT_EQ((*window)[0], 0.36787945f);
    EXPECT_EQ((*window)[n / 4], 0.778800786f);
    EXPECT_EQ((*window)[n / 2], 1.0f);
    // The last sample differs from the first because kind 7 mirrors sample i onto n - i (the table
    // has element 1 equal to element n - 1), which leaves sample 0 without a partner.
    EXPECT_EQ((*window)[n - 1], 0.367900461f);
}

TEST(Windows, EmptyLengthGivesEmptyWindow)
{
    // Kinds 16 and above are not tried at length 0 here.
    for (int kind = 0; kind <= 15; ++kind)
    {
        if (kind == 11)
            continue; // the Kaiser window needs at least two samples
        EXPECT_EQ(createWindow(kind, 0)->getSize(), 0u) << kind;
    }
}

// Kind 11 must match createKaiserWindow(3.0, ...) bit for bit. Its end sample is 1 over the I0(3)
// partial sum checked below, 1 / 4.880792170349433 ≈ 0.2049, and the centre of 301 samples, index
// 150, is exactly 1.
TEST(Windows, KindElevenIsKaiserWithBetaThree)
{
    const auto kind11 = createWindow(11, 301);
    const auto kaiser = createKaiserWindow(3.0, 301);
    for (uint32_t i = 0; i < 301; ++i)
        ASSERT_EQ((*kind11)[i], (*kaiser)[i]) << i;
    EXPECT_EQ((*kaiser)[150], 1.0f);
    EXPECT_FLOAT_EQ((*kaiser)[0], float(1.0 / 4.880792170349433));
}

// besselI0 is held to the partial sums its stopping rule produces, using EXPECT_DOUBLE_EQ, which
// allows a difference of 4 ulps.
TEST(Windows, BesselSeriesStopsAtTheFirstNegligibleTerm)
{
    struct Case
    {
        double x;
        double expected; // the partial sum the stopping rule yields, not the true I0
    };
    const Case cases[] = {
        {0.0, 1.0},
        {1.0, 1.2660658094618054},
        {3.0, 4.880792170349433},
        {10.0, 2815.7160256685042},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(besselI0(c.x), c.expected) << c.x;
    // I0(0) is exactly 1, since every term of the series after the first is zero there.
    EXPECT_EQ(besselI0(0.0), 1.0);
    // The truncated sum at 1 still stays within 5e-6 of 1.26607.
    EXPECT_NEAR(besselI0(1.0), 1.26607, 5e-6);
}

// Windows are held once in the process: the same kind and length is the same table, as createWindow builds
// it, for as long as anyone holds it; another kind or length is a table of its own.
TEST(Windows, SharedWindowIsOneTablePerKindAndLength)
{
    // The returned handles themselves are compared, so equal means the very same table, not just
    // equal contents.
    const auto hann = sharedWindow(hannWindow, 2229);
    EXPECT_EQ(sharedWindow(hannWindow, 2229), hann);
    // Changing only the length, or only the kind, yields a different table.
    EXPECT_NE(sharedWindow(hannWindow, 2230), hann);
    EXPECT_NE(sharedWindow(blackmanWindow, 2229), hann);

    for (const auto& [kind, n] : std::vector<std::pair<int, uint32_t>>{
             {hannWindow, 2229}, {kaiserWindow, 301}, {exponentialHannWindow, 8192}})
    {
        const auto shared = sharedWindow(kind, n);
        const auto built = createWindow(kind, n);
        ASSERT_EQ(shared->getSize(), n) << kind;
        // std::equal compares with ==, so the shared table must match createWindow's output bit
        // for bit.
        EXPECT_TRUE(std::equal(built->getData(), built->getData() + n, shared->getData())) << kind;
    }
}

// A window that nobody holds any more leaves nothing behind in the process, so a plug-in unloaded once its
// instances have closed takes back all it took, however many times a host loads it.
TEST(Windows, AWindowNobodyHoldsLeavesNothingOnTheHeap)
{
    // uordblks is the total of bytes in blocks that malloc currently has allocated.
    const auto heapInUse = []
    {
        return (long long)mallinfo2().uordblks;
    };
    const auto before = heapInUse();
    // Each returned handle is a temporary dropped at the end of its statement, so none of the 2000
    // windows is held when the heap is read again.
    for (uint32_t n = 1000; n < 3000; ++n)
        EXPECT_EQ(sharedWindow(hannWindow, n)->getSize(), n);
    // The limit leaves a little slack for allocator bookkeeping, while 2000 windows left behind
    // would exceed it many times over.
    EXPECT_LT(heapInUse() - before, 4096) << "bytes left behind by 2000 windows let go";
}

// Threads that take and let go of the same window at once: a window let go never takes its entry from a
// window built since, so whoever holds a window is handed that same window again.
TEST(Windows, AWindowLetGoNeverTakesTheEntryOfOneBuiltSince)
{
    // Counts the rounds in which a second request, made while the first result is still held,
    // returned a different table.
    std::atomic<int> handedAnother{0};
    std::vector<std::thread> threads;
    // Each round releases held at its end, so the count of holders of this one table can fall to
    // zero between rounds, and the table may be let go and rebuilt while other threads are
    // requesting it.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 2000; ++i)
                {
                    const auto held = sharedWindow(kaiserWindow, 96);
                    // held keeps its table alive across this call, so any other result means the
                    // lookup handed back a table other than the one still held.
                    if (sharedWindow(kaiserWindow, 96) != held)
                        ++handedAnother;
                }
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(handedAnother.load(), 0);
}
