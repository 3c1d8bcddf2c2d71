/*
 * Exercises a transient/steady split of audio in three layers. FrameTransform turns overlapping
 * frames into a PolarSpectrum and back. PhaseDeviationClassifier sorts each bin into a steady and
 * a transient spectrum by how irregularly its phase advances. TSSProcessor is fed one hop per
 * analyse and gives both parts per read. The split helper keeps that analyse-then-read order over
 * a whole signal, and energy compares stretches of input and output once the lag is allowed for.
 * The classifier test feeds hand-made two-bin spectra, so thresholds and their per-bin factors can
 * be traced frame by frame.
 */
#include "engine/media/FrameTransform.h"
#include "engine/media/PhaseDeviationClassifier.h"
#include "engine/media/TSSProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int rate = 44100;
// Frames of 2048 with a hop of 512 overlap by three quarters, so each sample is seen by four
// frames.
constexpr int frameLength = 2048;
constexpr int hop = 512;

struct Parts
{
    std::vector<float> steady, transient;
};

// Feeds the signal hop by hop and collects both parts.
Parts split(TSSProcessor& tss, const std::vector<float>& input)
{
    Parts parts;
    // Reused every hop: read fills channel 0 into the steady part and channel 1 into the transient
    // part.
    std::vector<float> s(hop), t(hop);
    float* channels[2] = {s.data(), t.data()};
    // A tail shorter than one hop is never fed, so each part is the input length rounded down to a
    // multiple of 512.
    for (size_t pos = 0; pos + hop <= input.size(); pos += hop)
    {
        tss.analyse(input.data() + pos, hop);
        // Each analyse of one hop must make exactly one hop available to read.
        EXPECT_EQ(tss.read(channels, 2, hop), hop);
        parts.steady.insert(parts.steady.end(), s.begin(), s.end());
        parts.transient.insert(parts.transient.end(), t.begin(), t.end());
    }
    return parts;
}

double energy(const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    // The end is clamped to the vector's size, so a range running past the end sums only the
    // samples that exist, and from >= to gives 0.
    for (size_t i = from; i < std::min(to, x.size()); ++i)
        sum += (double)x[i] * x[i];
    return sum;
}

// A magnitude-1 spectrum of two bins with the given phase in bin 1.
PolarSpectrum twoBins(float phase)
{
    PolarSpectrum s(2);
    // Bin 0 has magnitude 0, so only bin 1 can show a verdict.
    s.magnitudes = {0.0f, 1.0f};
    s.phases = {0.0f, phase};
    return s;
}
} // namespace

TEST(TransientSteady, WrapsPhaseDeviationsIntoMinusPiToPi)
{
    struct Case
    {
        double d, wrapped;
    };
    // Results lie in (-pi, pi]: -pi maps to +pi, 3pi to pi, -3pi/2 to pi/2, and 5.0 to 5.0 - 2pi,
    // about -1.28.
    for (Case c : {Case{0.0, 0.0}, Case{pi / 2, pi / 2}, Case{pi, pi}, Case{-pi, pi}, Case{3 * pi, pi},
                   Case{2 * pi, 0.0}, Case{-3 * pi / 2, pi / 2}, Case{5.0, 5.0 - 2 * pi}})
        EXPECT_NEAR(PhaseDeviationClassifier::wrapPhase(c.d), c.wrapped, 1e-12) << c.d;
}

TEST(TransientSteady, FrameTransformReconstructsItsInput)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<float> input(frameLength * 8);
    for (float& x : input)
        x = noise(random);

    FrameTransform analysis(frameLength, hop), synthesis(frameLength, hop);
    PolarSpectrum spectrum(frameLength);
    AlignedBuffer out(hop);
    std::vector<float> output;
    for (size_t pos = 0; pos + hop <= input.size(); pos += hop)
    {
        analysis.analyse(input.data() + pos, spectrum);
        synthesis.synthesise(spectrum, out);
        output.insert(output.end(), out.getData(), out.getData() + hop);
    }

    // Output lags the input by one frame less one hop.
    const size_t latency = frameLength - hop;
    double error = 0.0, signal = 0.0;
    // Starting one frame in skips the start-up output, and an error below 1e-4 of the signal
    // energy is 40 dB under it.
    for (size_t i = frameLength; i < output.size(); ++i)
    {
        error += std::pow(output[i] - input[i - latency], 2.0);
        signal += std::pow(input[i - latency], 2.0);
    }
    EXPECT_LT(error / signal, 1e-4);
}

TEST(TransientSteady, StationarySineGoesToTheSteadyPart)
{
    // Bin 40 of a 2048 frame makes exactly 10 cycles per 512-sample hop, so its phase turns a
    // whole number of times each hop and its deviation is zero.
    const int bin = 40;
    std::vector<float> input(frameLength * 10);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.5f * (float)std::sin(2.0 * pi * bin * (double)i / frameLength);

    TSSProcessor tss(rate);
    const Parts parts = split(tss, input);

    // Once the history holds two frames the sine's bin is steady.
    EXPECT_NEAR(tss.getClassifier().getDeviation(bin), 0.0f, 1e-3f);
    EXPECT_GT(tss.getInputSpectrum().magnitudes[bin], 0.0f);

    const size_t from = 3 * frameLength;
    // With 20480 samples, in covers input 4608 to 18944 and steady covers output 6144 to 20480:
    // the same 14336 samples once the 1536-sample lag is taken off.
    const double in = energy(input, from - (frameLength - hop), parts.steady.size() - (frameLength - hop));
    const double steady = energy(parts.steady, from, parts.steady.size());
    const double transient = energy(parts.transient, from, parts.transient.size());
    // The steady part must carry the sine's energy to within 5%, and the transient part under 1%
    // of it.
    EXPECT_NEAR(steady / in, 1.0, 0.05);
    EXPECT_LT(transient / in, 0.01);
}

TEST(TransientSteady, ClickGoesLargelyToTheTransientPart)
{
    // A click's phases jump in the first two frames that hold it; in the later ones they advance
    // regularly again, so a good share, not all, of it is transient.
    std::vector<float> input(frameLength * 8, 0.0f);
    // The click sits at sample 8292 and comes out near 8292 + 1536 = 9828, so near sums the
    // transient part from 7780 to 11876, one frame either side.
    const size_t click = frameLength * 4 + 100;
    input[click] = 1.0f;

    TSSProcessor tss(rate);
    const Parts parts = split(tss, input);

    const size_t latency = frameLength - hop;
    const double transient = energy(parts.transient, 0, parts.transient.size());
    const double near = energy(parts.transient, click + latency - frameLength, click + latency + frameLength);
    // The click's energy is 1, so more than 0.15 of it must land in the transient part.
    EXPECT_GT(transient, 0.15);
    EXPECT_GT(near / transient, 0.9) << "the transient part lies around the click";
}

TEST(TransientSteady, ATransientBinMustDeviateMoreToStayTransient)
{
    // Effective threshold 1: scale 1, threshold 1; a verdict raises the factor to k1 + k2 = 2.
    PhaseDeviationClassifier classifier(2, 1.0f, 1.0f, 1.5f, 0.5f);
    PolarSpectrum steady(2), transient(2);

    // Three frames of phase 0 give zero deviation, so bin 1 is steady: its steady factor rises to
    // 2 and its transient factor stays 1.
    for (int frame = 0; frame < 3; ++frame)
        classifier.classify(twoBins(0.0f), steady, transient);
    EXPECT_EQ(steady.magnitudes[1], 1.0f);
    EXPECT_EQ(transient.magnitudes[1], 0.0f);
    EXPECT_EQ(classifier.getSteadyFactor(1), 2.0f);
    EXPECT_EQ(classifier.getTransientFactor(1), 1.0f);

    // A jump of 1.5 exceeds T: transient.
    classifier.classify(twoBins(1.5f), steady, transient);
    // The deviation is the second difference of bin 1's phase: 1.5 - 2 x 0 + 0 = 1.5.
    EXPECT_NEAR(classifier.getDeviation(1), 1.5f, 1e-6f);
    EXPECT_EQ(transient.magnitudes[1], 1.0f);
    EXPECT_EQ(transient.phases[1], 1.5f);
    EXPECT_EQ(steady.magnitudes[1], 1.0f) << "the steady bias 2 x T still covers it";
    EXPECT_EQ(classifier.getTransientFactor(1), 2.0f);

    // Phases 0, 1.5, then 1.5: deviation -1.5, within 2 x T: no longer transient.
    classifier.classify(twoBins(1.5f), steady, transient);
    // Second difference 1.5 - 2 x 1.5 + 0; the transient factor raised to 2 by the last verdict is
    // what lets the bin fall back, and it then returns to 1.
    EXPECT_NEAR(classifier.getDeviation(1), -1.5f, 1e-6f);
    EXPECT_EQ(transient.magnitudes[1], 0.0f);
    EXPECT_EQ(classifier.getTransientFactor(1), 1.0f);

    // Phases 1.5, 1.5, then 4.5: deviation 3, beyond 2 x T: transient, and beyond the steady bias too.
    classifier.classify(twoBins(4.5f), steady, transient);
    // Second difference 4.5 - 2 x 1.5 + 1.5 = 3, above 2 on both sides, so the bin leaves the
    // steady part and its steady factor drops to 1.
    EXPECT_EQ(transient.magnitudes[1], 1.0f);
    EXPECT_EQ(steady.magnitudes[1], 0.0f);
    EXPECT_EQ(classifier.getSteadyFactor(1), 1.0f);

    classifier.setThreshold(4.0f);
    // With scale 1 the effective threshold follows the new threshold exactly.
    EXPECT_EQ(classifier.getEffectiveThreshold(), 4.0f);
}

TEST(TransientSteady, WithoutSynthesisGivesSteadyMagnitudes)
{
    // Without synthesis, read gives magnitude spectra of frameLength / 2 + 1 = 1025 values instead
    // of samples, the same in both channels.
    TSSProcessor tss(rate, false);
    EXPECT_EQ(tss.getSampleRate(), rate);
    EXPECT_TRUE(tss.setInput(nullptr));

    std::vector<float> input(hop);
    for (int i = 0; i < hop; ++i)
        input[(size_t)i] = (float)std::sin(2.0 * pi * 16 * i / frameLength);

    // Filled with -1 so that any value read leaves untouched fails the non-negative check.
    std::vector<float> a(frameLength / 2 + 1, -1.0f), b(frameLength / 2 + 1, -1.0f);
    float* channels[2] = {a.data(), b.data()};
    for (int frame = 0; frame < 6; ++frame)
    {
        tss.analyse(input.data(), hop);
        EXPECT_EQ(tss.read(channels, 2, (int)a.size()), (int)a.size());
    }
    EXPECT_EQ(a, b);
    EXPECT_GT(a[16], 0.0f);
    for (float m : a)
        EXPECT_GE(m, 0.0f);

    std::vector<float> t(hop);
    // getTransient still hands out a full hop in this mode.
    EXPECT_EQ(tss.getTransient(t.data(), hop), hop);
}
