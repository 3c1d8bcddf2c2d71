/*
 * Checks that the spectrum path neither allocates on the heap nor goes deep on the stack. One test
 * feeds four processors, built like the recogniser's, block by block and takes every due frame
 * along with the smoothing, peak and segment helpers while an AllocationCounter watches. The other
 * runs one frame of the largest transform on a thread with a painted stack and measures how much
 * of it was touched.
 */
#include "support/AllocationCounter.h"

#include "dsp/DspHelpers.h"
#include "dsp/GuitarSpectrumProcessor.h"
#include "dsp/Windows.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// The processors the recogniser builds at 44.1 kHz in mode 0 (main, secondary, long), plus
// the adaptive kind.
struct ProcessorSet
{
    GuitarSpectrumProcessor::Ptr main = new GuitarSpectrumProcessor(2048, 8192, 256, hannRiseFlatWindow);
    GuitarSpectrumProcessor::Ptr secondary =
        new GuitarSpectrumProcessor(2048, 8192, 256, hannRiseWelchFallWindow);
    GuitarSpectrumProcessor::Ptr longWindow =
        new GuitarSpectrumProcessor(8192, 16384, 256, exponentialHannWindow);
    GuitarSpectrumProcessor::Ptr adaptive = new GuitarSpectrumProcessor(2048, 8192, 256, adaptiveWindow);
};

// t carries the sample position across calls so consecutive blocks join without a phase jump.
void fillBlock(std::vector<float>& block, long& t)
{
    for (float& s : block)
    {
        s = 0.3f * float(std::sin(0.0627 * double(t))) + 0.1f * float(std::sin(0.3141 * double(t)));
        ++t;
    }
}
} // namespace

TEST(RealTimeSafety, CounterSeesAllocations)
{
    if (!AllocationCounter::isAvailable())
        GTEST_SKIP() << "the sanitizer owns malloc in this build";
    AllocationCounter counter;
    auto* v = new std::vector<float>(100);
    delete v;
    // new makes the vector and its 100 floats, two allocations, so a working counter reads at
    // least 2; without this a count of zero below would prove nothing.
    EXPECT_GE(counter.getCount(), 2);
}

TEST(RealTimeSafety, FeedingBlocksAndTakingFramesAllocateNothing)
{
    if (!AllocationCounter::isAvailable())
        GTEST_SKIP() << "the sanitizer owns malloc in this build";

    ProcessorSet set;
    std::vector<float> block(128), m(1024), s(1024), l(1024), a(1024), smoothed(1024), extra(1024);
    std::vector<SpectralPeak> peaks;
    std::vector<int32_t> starts, peakBins, ends;
    // Reserving a full frame's worth before the counter starts lets clear and push_back reuse
    // capacity inside the loop.
    peaks.reserve(spectrumFrameBins);
    starts.reserve(spectrumFrameBins);
    peakBins.reserve(spectrumFrameBins);
    ends.reserve(spectrumFrameBins);
    long t = 0;
    int frames = 0;

    AllocationCounter counter;
    for (int b = 0; b < 200; ++b)
    {
        fillBlock(block, t);
        for (GuitarSpectrumProcessor* p :
             {set.longWindow.get(), set.secondary.get(), set.main.get(), set.adaptive.get()})
            p->addSamples(block.data(), int(block.size()), 0.66f);
        if (!set.main->isFrameDue())
            continue;

        // Copying a Ptr, as a running block holding its own references would, must only adjust a
        // count and not allocate.
        GuitarSpectrumProcessor::Ptr mainReference = set.main; // a block's own references
        GuitarSpectrumProcessor::Ptr longReference = set.longWindow;
        mainReference->computeFrame(m.data());
        set.secondary->computeFrame(s.data());
        longReference->computeFrame(l.data());
        set.adaptive->computeFrame(a.data());
        set.main->getSTFT().computeSpectrum(extra.data(), 1024, 512, -512);
        const float level = set.main->getSTFT().getLevel();

        runningMean(m.data(), 18, smoothed.data());
        peaks.clear();
        pickSpectralPeaks(m.data(), peaks);
        starts.clear();
        peakBins.clear();
        ends.clear();
        findPeakSegments(m.data(), starts, peakBins);
        makeSegmentEnds(starts, ends);
        ++frames;
        ASSERT_GT(level, 0.0f);
    }
    EXPECT_EQ(counter.getCount(), 0);
    // 200 blocks of 128 samples with a hop of 256 make a frame due after every second block: 100
    // frames.
    EXPECT_EQ(frames, 100);
    EXPECT_FALSE(peaks.empty()) << "the frames carried a signal";
}

namespace
{
struct StackJob
{
    GuitarSpectrumProcessor* processor;
    std::vector<float>* out;
};

void* takeFrame(void* arg)
{
    auto* job = static_cast<StackJob*>(arg);
    std::vector<float> block(256, 0.25f);
    job->processor->addSamples(block.data(), 256, 1.0f);
    job->processor->computeFrame(job->out->data());
    return nullptr;
}

// Runs fn on a thread whose stack is painted first and returns how deep it reached.
size_t stackDepthOf(void* (*fn)(void*), void* arg)
{
    const size_t size = 4u << 20;
    void* memory = nullptr;
    if (posix_memalign(&memory, 4096, size) != 0)
        return size;
    auto* stack = static_cast<unsigned char*>(memory);
    // Paint the whole stack so every byte the thread writes loses the pattern.
    std::memset(stack, 0xA5, size);

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, stack, size);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, fn, arg) == 0)
        pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);

    size_t untouched = 0;
    // On a stack that grows downward, paint left untouched at the low end was never reached; if
    // posix_memalign fails, the full size comes back and the depth check fails.
    while (untouched < size && stack[untouched] == 0xA5)
        ++untouched;
    std::free(memory);
    return size - untouched;
}
} // namespace

// The longest transform in use (131072 points) must not put its working storage of N floats
// (512 KiB) on the audio thread's stack.
TEST(RealTimeSafety, FrameUsesLittleStackAtTheLongestTransform)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's instrumentation enlarges every stack frame";
#endif
    GuitarSpectrumProcessor processor(65536, 131072, 2048, exponentialHannWindow);
    std::vector<float> out(1024);
    StackJob job{&processor, &out};
    const size_t depth = stackDepthOf(takeFrame, &job);
    // A quarter of the 512 KiB that one transform's N floats would take.
    EXPECT_LT(depth, size_t(128 * 1024));
    // A constant block gives a nonzero bin 0, showing the frame really ran.
    EXPECT_GT(out[0], 0.0f);
}
