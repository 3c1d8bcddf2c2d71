/*
 * Checks the short-time spectrum. STFT keeps a window-long history that addSamples shifts left and
 * fills with gain-scaled samples, dropping any block at least a window long. computeMagnitudes and
 * computeSpectrum turn that history into bin magnitudes scaled by 8192/fftSize, the first through
 * the window kind given, the second unwindowed over an offset stretch, with requests past the
 * buffers clipped. STFTs can share one workspace without one spectrum disturbing another.
 * GuitarSpectrumProcessor wraps an STFT, counts samples towards its hop, resets the count when a
 * frame is taken and is reference-counted through Ptr.
 */
#include "dsp/GuitarSpectrumProcessor.h"
#include "dsp/STFT.h"
#include "dsp/Windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586476925;

// Filled with -1 first so any bin the STFT leaves unwritten shows up.
std::vector<float> magnitudes(STFT& stft, int nBins)
{
    std::vector<float> out(size_t(nBins), -1.0f);
    stft.computeMagnitudes(out.data(), nBins);
    return out;
}

// Magnitudes of a zero-padded frame by a plain DFT, scaled like the transform.
std::vector<double> dftMagnitudes(const std::vector<float>& frame, int fftSize, int nBins)
{
    std::vector<double> out(static_cast<size_t>(nBins));
    for (int k = 0; k < nBins; ++k)
    {
        double re = 0.0, im = 0.0;
        for (size_t j = 0; j < frame.size(); ++j)
        {
            const double a = twoPi * double((uint64_t(k) * j) % uint64_t(fftSize)) / fftSize;
            re += frame[j] * std::cos(a);
            im -= frame[j] * std::sin(a);
        }
        // The angle index is reduced modulo fftSize so long frames keep exact angles.
        out[size_t(k)] = std::sqrt(re * re + im * im) * 8192.0 / fftSize;
    }
    return out;
}
} // namespace

TEST(STFT, NewStftHasLevelZeroAndSilentSpectrumForEveryKind)
{
    // Every kind from -1 to 16 starts from an all-zero history, so both level and spectrum are
    // zero.
    for (int kind = -1; kind <= 16; ++kind)
    {
        STFT stft(2048, 8192, kind);
        EXPECT_EQ(stft.getLevel(), 0.0f) << kind;
        const auto out = magnitudes(stft, 1024);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; })) << kind;
    }
}

TEST(STFT, LevelIsMeanAbsoluteValueOfHistoryIncludingGain)
{
    STFT stft(2048, 8192, 8);
    const std::vector<float> block(100, -0.5f);
    stft.addSamples(block.data(), 100, 2.0f);
    // 100 samples of |-0.5 * 2| = 1 in a 2048-sample history: 100 / 2048 = 0.048828125.
    EXPECT_EQ(stft.getLevel(), 0.048828125f);

    // A block as long as the window is dropped: the history and so the level stay.
    const std::vector<float> whole(2048, 1.0f);
    stft.addSamples(whole.data(), 2048, 1.0f);
    EXPECT_EQ(stft.getLevel(), 0.048828125f);
}

TEST(STFT, ZeroBinsWritesNothing)
{
    STFT stft(2048, 8192, 0);
    const std::vector<float> block(256, 1.0f);
    stft.addSamples(block.data(), 256, 1.0f);
    float sentinel = 42.0f;
    // With zero bins neither call may write, so a single float is room enough.
    stft.computeMagnitudes(&sentinel, 0);
    stft.computeSpectrum(&sentinel, 0, 0, 0);
    EXPECT_EQ(sentinel, 42.0f);
}

TEST(STFT, RectangularWindowOfConstantShowsTransformScale)
{
    const std::vector<float> block(1024, 0.5f);

    STFT same(8192, 8192, rectangularWindow);
    // Eight blocks of 0.5 at gain 2 fill the 8192 window with ones, and bin 0 is 8192 ones times
    // 8192/8192.
    for (int i = 0; i < 8; ++i)
        same.addSamples(block.data(), 1024, 2.0f);
    const auto out = magnitudes(same, 1024);
    EXPECT_NEAR(out[0], 8192.0f, 1e-2f);
    for (int k = 1; k < 1024; ++k)
        ASSERT_NEAR(out[size_t(k)], 0.0f, 1e-2f) << "bin " << k;

    // 8192 ones and 8192 zeros at half scale: 4096 at bin 0, nothing at the other even bins
    // and 0.5 / sin(pi k / 16384) at the odd ones.
    STFT padded(8192, 16384, rectangularWindow);
    for (int i = 0; i < 8; ++i)
        padded.addSamples(block.data(), 1024, 2.0f);
    const auto half = magnitudes(padded, 1024);
    EXPECT_NEAR(half[0], 4096.0f, 1e-2f);
    for (int k = 1; k < 1024; ++k)
    {
        const double expected = k % 2 == 0 ? 0.0 : 0.5 / std::sin(3.14159265358979323846 * k / 16384.0);
        ASSERT_NEAR(half[size_t(k)], expected, 1e-2 + 1e-5 * expected) << "bin " << k;
    }
}

TEST(STFT, SpectrumOfBinCentredSinePeaksAtItsBinWithTransformScale)
{
    struct Case
    {
        int windowSize;
        int fftSize;
        int kind;
        int bin;          // the sine sits on bin 100 of an 8192-point transform
        double peakLevel; // times amplitude * gain * windowSize
    };
    const Case cases[] = {
        {2048, 8192, rectangularWindow, 100, 0.5}, {8192, 16384, rectangularWindow, 200, 0.25},
        {2048, 8192, welchWindow, 100, -1.0},      {8192, 16384, exponentialHannWindow, 200, -1.0},
        {3072, 8192, blackmanWindow, 100, -1.0},
    };
    const float amplitude = 0.25f, gain = 0.66f;
    for (const Case& c : cases)
    {
        GuitarSpectrumProcessor processor(c.windowSize, c.fftSize, 256, c.kind);
        std::vector<float> block(256);
        long t = 0;
        // windowSize / 256 + 2 blocks fill the whole window and leave a frame due.
        for (int b = 0; b < c.windowSize / 256 + 2; ++b)
        {
            for (float& s : block)
                s = amplitude * float(std::sin(twoPi * 100.0 * double(t++) / 8192.0));
            processor.addSamples(block.data(), 256, gain);
        }
        std::vector<float> frame(1024);
        ASSERT_EQ(processor.computeFrame(frame.data()), 1024);
        const auto peak = std::max_element(frame.begin(), frame.end()) - frame.begin();
        EXPECT_EQ(peak, c.bin) << "kind " << c.kind << " fft " << c.fftSize;
        // Only the rectangular cases check the level: a sine of amplitude A over W samples gives A
        // * W / 2 in its bin, times 8192/fftSize, so 0.5 at 8192 points and 0.25 at 16384.
        if (c.peakLevel > 0.0)
        {
            EXPECT_NEAR(frame[size_t(c.bin)], c.peakLevel * amplitude * gain * c.windowSize,
                        1e-3 * amplitude * gain * c.windowSize)
                << "kind " << c.kind << " fft " << c.fftSize;
        }
    }
}

TEST(STFT, UnwindowedSpectrumTakesTheRequestedStretch)
{
    const int w = 2048, n = 8192;
    STFT stft(w, n, hannWindow);
    std::vector<float> block(w / 2);
    for (int i = 0; i < w / 2; ++i)
        block[size_t(i)] = 1.0f;
    stft.addSamples(block.data(), w / 2, 1.0f); // history: 1024 zeros, then 1024 ones

    struct Case
    {
        int offset;
        int lengthDelta;
        float dc;
    };
    // The stretch starts offset samples into the history and runs windowSize + lengthDelta
    // samples; at 8192 points the scale is 1, so bin 0 is the plain sum, and the last 512 ones
    // from 1536 give 512.
    const Case cases[] = {
        {0, 0, 1024.0f},        // the whole history, unwindowed
        {1024, -1024, 1024.0f}, // just the ones
        {0, -1024, 0.0f},       // just the zeros
        {1536, -1536, 512.0f},  // the last 512 ones
    };
    for (const Case& c : cases)
    {
        std::vector<float> out(4, -1.0f);
        stft.computeSpectrum(out.data(), 4, c.offset, c.lengthDelta);
        EXPECT_NEAR(out[0], c.dc, 1e-3f) << c.offset << " " << c.lengthDelta;
    }
}

TEST(STFT, AdaptiveFrameMirrorsTheWaveformAboutItsLatestClearPeak)
{
    const int w = 40, n = 128, bins = 64;
    // Rises to a clear peak at 20, falls to 25, then a flat-topped bump and a final rise,
    // neither of which is a clear peak.
    std::vector<float> history(static_cast<size_t>(w));
    for (int j = 0; j < w; ++j)
    {
        float v;
        if (j <= 20)
            v = 0.1f * float(j + 1);
        else if (j <= 25)
            v = 2.1f - 0.3f * float(j - 20);
        else if (j <= 30)
            v = 0.6f + 0.1f * float(j - 25);
        else if (j <= 32)
            v = 1.1f;
        else
            v = 1.0f + 0.05f * float(j - 32);
        history[size_t(j)] = v;
    }

    STFT stft(w, n, adaptiveWindow);
    // A block as long as the window would be dropped, so the history goes in as 39 samples and
    // then 1.
    stft.addSamples(history.data(), w - 1, 1.0f);
    stft.addSamples(history.data() + w - 1, 1, 1.0f);
    // 64 bins of a 128-point transform, scaled by 8192/128 = 64.
    const auto out = magnitudes(stft, bins);

    const int p = 20, hp = p / 2;
    // A raised-cosine taper over p - 1 steps, applied to the half of the frame away from the peak
    // on each side.
    auto taper = [&](int x)
    {
        return float(0.54 - 0.46 * std::cos(twoPi * x / double(p - 1)));
    };
    // The expected frame is 2p long: the first p history samples with the rising half tapered,
    // then the same samples mirrored back from the peak, history[p - k], with the falling half
    // tapered.
    std::vector<float> frame(size_t(2 * p));
    for (int k = 0; k < p; ++k)
    {
        frame[size_t(k)] = k < hp ? history[size_t(k)] * taper(k) : history[size_t(k)];
        frame[size_t(p + k)] = k < hp ? history[size_t(p - k)] : history[size_t(p - k)] * taper(p - k);
    }
    const auto expected = dftMagnitudes(frame, n, bins);
    // Bin 0 is the scaled sum of the frame, so the tolerance follows its size.
    const double tolerance = 1e-5 * expected[0];
    for (int k = 0; k < bins; ++k)
        EXPECT_NEAR(out[size_t(k)], expected[size_t(k)], tolerance) << "bin " << k;
}

TEST(STFT, AdaptiveFrameWithoutInteriorPeakIsSilent)
{
    STFT stft(64, 256, adaptiveWindow);
    std::vector<float> rising(64);
    for (int j = 0; j < 64; ++j)
        rising[size_t(j)] = float(j);
    stft.addSamples(rising.data(), 63, 1.0f);
    stft.addSamples(rising.data() + 63, 1, 1.0f);
    const auto out = magnitudes(stft, 64);
    // A steady rise has no interior peak, so the frame is empty, yet the level still shows the
    // nonzero history.
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
    EXPECT_GT(stft.getLevel(), 0.0f);
}

// STFTs that share a workspace and take their spectra in turn give, bit for bit, the spectra each gives with
// a workspace of its own: nothing of one spectrum is left in the workspace for the next (a shorter window,
// the adaptive frame and the unwindowed stretch included).
TEST(STFT, SharingAWorkspaceLeavesEverySpectrumAsItWasAlone)
{
    struct Setup
    {
        int window, kind;
        double cyclesPerSample;
    };
    const Setup setups[] = {{3072, blackmanWindow, 0.013},
                            {2048, hannRiseFlatWindow, 0.0627},
                            {2048, adaptiveWindow, 0.0021},
                            {2560, hammingWindow, 0.2}};
    // One 8192-point workspace for all four shared STFTs, each also built with its own for
    // comparison.
    const auto workspace = std::make_shared<SpectrumWorkspace>(8192);
    std::vector<std::unique_ptr<STFT>> shared, alone;
    for (const Setup& s : setups)
    {
        shared.push_back(std::make_unique<STFT>(s.window, 8192, s.kind, workspace));
        alone.push_back(std::make_unique<STFT>(s.window, 8192, s.kind));
    }
    ASSERT_EQ(&shared[0]->getWorkspace(), &shared[3]->getWorkspace());
    ASSERT_NE(&alone[0]->getWorkspace(), &alone[3]->getWorkspace());

    std::vector<float> block(256);
    for (int hop = 0; hop < 12; ++hop)
    {
        for (size_t i = 0; i < shared.size(); ++i)
        {
            // Each STFT gets its own sine, continuing across hops, so their spectra differ and
            // anything left behind would show.
            for (size_t j = 0; j < block.size(); ++j)
                block[j] = float(std::sin(twoPi * setups[i].cyclesPerSample * double(hop * 256 + int(j))));
            shared[i]->addSamples(block.data(), int(block.size()), 0.5f);
            alone[i]->addSamples(block.data(), int(block.size()), 0.5f);
        }
        for (size_t i = 0; i < shared.size(); ++i)
        {
            // EXPECT_EQ on the vectors demands bit-for-bit equality, not closeness.
            EXPECT_EQ(magnitudes(*shared[i], 1024), magnitudes(*alone[i], 1024))
                << "hop " << hop << " STFT " << i;
            std::vector<float> fromShared(1024), fromAlone(1024);
            // Offset 512 and length windowSize - 512: the stretch ending at the end of the
            // history.
            shared[i]->computeSpectrum(fromShared.data(), 1024, 512, -512);
            alone[i]->computeSpectrum(fromAlone.data(), 1024, 512, -512);
            EXPECT_EQ(fromShared, fromAlone) << "hop " << hop << " STFT " << i;
        }
    }
}

TEST(GuitarSpectrumProcessor, HopCountingPerBlock)
{
    struct Case
    {
        int blockSize;
        std::vector<int> framesAfterBlocks; // 1-based block numbers
    };
    // With a hop of 256 a frame comes once the count reaches 256, and the count then drops to 0.
    // Blocks of 100 reach 300 on every third block, blocks of 128 reach 256 on every second, and
    // blocks of 256 or more reach it on each.
    const Case cases[] = {
        {100, {3, 6, 9, 12}},
        {128, {2, 4, 6, 8, 10, 12}},
        {256, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {300, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {2048, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}, // dropped by the STFT, still counted
    };
    for (const Case& c : cases)
    {
        GuitarSpectrumProcessor processor(2048, 8192, 256, welchWindow);
        const std::vector<float> block(size_t(c.blockSize), 0.1f);
        std::vector<float> frame(1024);
        std::vector<int> frames;
        for (int b = 1; b <= 12; ++b)
        {
            processor.addSamples(block.data(), c.blockSize, 1.0f);
            if (processor.getSampleCount() >= processor.getHopSize())
            {
                EXPECT_TRUE(processor.isFrameDue());
                EXPECT_EQ(processor.computeFrame(frame.data()), 1024);
                EXPECT_EQ(processor.getSampleCount(), 0) << "the surplus of the block is dropped";
                frames.push_back(b);
            }
        }
        EXPECT_EQ(frames, c.framesAfterBlocks) << "blocks of " << c.blockSize;
    }
}

TEST(GuitarSpectrumProcessor, LongBlockLeavesHistoryButCountsTowardsHop)
{
    GuitarSpectrumProcessor processor(2048, 8192, 256, welchWindow);
    const std::vector<float> quiet(256, 0.25f);
    processor.addSamples(quiet.data(), 256, 1.0f);
    std::vector<float> before(1024), after(1024);
    processor.computeFrame(before.data());
    const float level = processor.getSTFT().getLevel();

    const std::vector<float> loud(2048, 1.0f);
    // A block as long as the window counts towards the hop but leaves history and level alone, so
    // the next frame matches the one before bit for bit.
    processor.addSamples(loud.data(), 2048, 1.0f);
    EXPECT_EQ(processor.getSampleCount(), 2048);
    EXPECT_EQ(processor.getSTFT().getLevel(), level);
    processor.computeFrame(after.data());
    EXPECT_EQ(before, after);
}

TEST(GuitarSpectrumProcessor, ReportsItsSizesAndIsReferenceCounted)
{
    // A raw pointer holds no reference: the count starts at 0 and each Ptr adds one.
    auto* raw = new GuitarSpectrumProcessor(2229, 8192, 256, welchWindow);
    EXPECT_EQ(raw->getReferenceCount(), 0);
    EXPECT_EQ(raw->getFftSize(), 8192);
    EXPECT_EQ(raw->getHopSize(), 256);
    EXPECT_EQ(raw->getSampleCount(), 0);
    // The window size is kept as given; 2229 is not a power of two.
    EXPECT_EQ(raw->getSTFT().getWindowSize(), 2229);
    EXPECT_EQ(raw->getSTFT().getKind(), welchWindow);

    GuitarSpectrumProcessor::Ptr owner(raw);
    EXPECT_EQ(raw->getReferenceCount(), 1);
    {
        GuitarSpectrumProcessor::Ptr blockReference = owner;
        // Reassigning owner drops its hold on the old processor, leaving the block's copy as its
        // only reference.
        owner = new GuitarSpectrumProcessor(2048, 8192, 256, hannRiseFlatWindow); // replaced mid-block
        EXPECT_EQ(blockReference->getReferenceCount(), 1);
        EXPECT_EQ(blockReference->getSTFT().getWindowSize(), 2229) << "the running block keeps the old one";
    }
    EXPECT_EQ(owner->getReferenceCount(), 1);
    EXPECT_EQ(owner->getSTFT().getWindowSize(), 2048);
}

TEST(STFT, RequestsBeyondTheBuffersAreClippedNotOverrun)
{
    STFT stft(64, 64, rectangularWindow);
    std::vector<float> ramp(32);
    for (int i = 0; i < 32; ++i)
        ramp[size_t(i)] = float(i + 1);
    stft.addSamples(ramp.data(), 32, 1.0f);
    // Window and transform are both 64 points, so the scale is 8192/64 = 128 and the history sums
    // to 2 * 528 = 1056.
    stft.addSamples(ramp.data(), 32, 1.0f); // history: 1..32, 1..32

    // Only 33 bins exist at 64 points; bins asked for past them read as 0.
    std::vector<float> out(40, -1.0f);
    stft.computeMagnitudes(out.data(), 40);
    EXPECT_NEAR(out[0], 1056.0f * 128.0f, 1e-1f);
    for (size_t k = 33; k < 40; ++k)
        EXPECT_EQ(out[k], 0.0f) << k;

    struct Case
    {
        int offset;
        int lengthDelta;
        float sum; // of the history stretch actually taken
    };
    // Offset 60 with length 64 + 10 stops at sample 63, taking the last four values 29..32; offset
    // -8 with length 64 - 32 starts at 0 and takes 1..32, which sum to 528.
    const Case cases[] = {
        {60, 10, 29 + 30 + 31 + 32}, // runs past the end: cut at the end of the history
        {70, 0, 0},                  // starts past the end: nothing
        {-8, -32, 528},              // negative offset taken as 0: the first 32 samples
        {0, 100, 1056},              // longer than history and frame: the whole history
    };
    for (const Case& c : cases)
    {
        std::vector<float> dc(1, -1.0f);
        stft.computeSpectrum(dc.data(), 1, c.offset, c.lengthDelta);
        EXPECT_NEAR(dc[0], c.sum * 128.0f, 1e-1f) << c.offset << " " << c.lengthDelta;
    }
}
