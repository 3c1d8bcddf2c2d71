/*
 * Checks the FFTW wrapper against a plain double-precision DFT at the recogniser's lengths.
 * forward writes a halfcomplex spectrum, with real parts up to N/2 and imaginary parts mirrored
 * above, scaled by 8192/N. inverse of forward returns the signal with that same scale, so 8192
 * points round-trip exactly. Results must not depend on earlier calls through the shared buffer,
 * and MagnitudePhase's getMagnitudes reads the same layout.
 */
#include "dsp/AlignedBuffer.h"
#include "dsp/FFTW.h"
#include "dsp/MagnitudePhase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586476925;

// Seeded noise, a sine at 37.25 cycles per buffer that falls between bins and so spreads over
// many, and a DC offset of 0.1, so every checked bin holds something.
void fillTestSignal(AlignedBuffer& x, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    const uint32_t n = x.getSize();
    for (uint32_t i = 0; i < n; ++i)
        x[i] = 0.5f * noise(rng) + 0.3f * float(std::sin(twoPi * 37.25 * i / n)) + 0.1f;
}

struct Bin
{
    double re;
    double im;
};

// Plain DFT of one bin in double precision, X_k = sum x_n e^(-2 pi i k n / N).
Bin naiveDft(const AlignedBuffer& x, uint32_t k, const std::vector<double>& cosTable,
             const std::vector<double>& sinTable)
{
    const uint64_t n = x.getSize();
    double re = 0.0, im = 0.0;
    for (uint64_t j = 0; j < n; ++j)
    {
        // Reducing k * j modulo N picks the exact table angle, and the 64-bit product cannot wrap
        // at these lengths.
        const uint64_t m = (uint64_t(k) * j) % n;
        re += x[uint32_t(j)] * cosTable[m];
        im -= x[uint32_t(j)] * sinTable[m];
    }
    return {re, im};
}

std::vector<uint32_t> binsToCheck(uint32_t n)
{
    // Always the low bins, two bins around 1024, N/4 and N/2 with its neighbours, plus 24 random
    // bins from 1 to N/2 - 1 seeded by N.
    std::vector<uint32_t> bins = {0, 1, 2, 3, 37, 100, 1023, 1024, n / 4, n / 2 - 2, n / 2 - 1, n / 2};
    std::mt19937 rng(n);
    std::uniform_int_distribution<uint32_t> any(1, n / 2 - 1);
    for (int i = 0; i < 24; ++i)
        bins.push_back(any(rng));
    return bins;
}
} // namespace

class FFTLengths : public ::testing::TestWithParam<uint32_t>
{
};

// Element k holds Re X_k, element N - k holds Im X_k, X_0 and X_(N/2) are real, and every
// value is scaled by 8192 / N.
TEST_P(FFTLengths, ForwardMatchesDftInHalfcomplexLayoutAndScale)
{
    const uint32_t n = GetParam();
    FFTW fft(n);
    AlignedBuffer x(n);
    fillTestSignal(x, 7);
    fft.forward(x, fft.getBuffer());
    const AlignedBuffer& out = fft.getBuffer();

    std::vector<double> cosTable(n), sinTable(n);
    double energy = 0.0;
    for (uint32_t m = 0; m < n; ++m)
    {
        cosTable[m] = std::cos(twoPi * m / n);
        sinTable[m] = std::sin(twoPi * m / n);
        energy += double(x[m]) * x[m];
    }
    const double scale = 8192.0 / n;
    // A typical bin of this signal is about sqrt(energy) in size.
    const double tolerance = 1e-5 * std::sqrt(energy) * scale;

    for (uint32_t k : binsToCheck(n))
    {
        const Bin expected = naiveDft(x, k, cosTable, sinTable);
        EXPECT_NEAR(out[k], expected.re * scale, tolerance) << "Re of bin " << k;
        // Bins 0 and N/2 have no imaginary slot: N - 0 is past the end and N - N/2 is their own
        // real element.
        if (k != 0 && k != n / 2)
        {
            EXPECT_NEAR(out[n - k], expected.im * scale, tolerance) << "Im of bin " << k;
        }
    }
}

TEST_P(FFTLengths, InverseOfForwardReturnsSignalScaledBy8192OverN)
{
    const uint32_t n = GetParam();
    FFTW fft(n);
    AlignedBuffer x(n), spectrum(n), back(n);
    fillTestSignal(x, 11);
    fft.forward(x, spectrum);
    fft.inverse(spectrum, back);

    // At 8192 points this scale is 1, the case InverseIsExactInverseAt8192AndRepeatable checks
    // without scaling.
    const float scale = float(8192.0 / n);
    float worst = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
        worst = std::max(worst, std::fabs(back[i] - scale * x[i]));
    EXPECT_LT(worst, 1e-5f * scale);
}

INSTANTIATE_TEST_SUITE_P(RecogniserLengths, FFTLengths, ::testing::Values(8192u, 16384u, 32768u, 65536u));

TEST(FFT, UnitImpulseGivesFlatRealSpectrumScaledByLength)
{
    struct Case
    {
        uint32_t n;
        float level;
    };
    for (const Case c : {Case{8192, 1.0f}, Case{16384, 0.5f}, Case{65536, 0.125f}})
    {
        FFTW fft(c.n);
        AlignedBuffer x(c.n);
        x[0] = 1.0f;
        fft.forward(x, fft.getBuffer());
        for (uint32_t k = 0; k < c.n; ++k)
        {
            // An impulse has every X_k equal to 1, so the real slots 0..N/2 read 8192/N, 1 at 8192
            // and 0.125 at 65536, and the imaginary slots above N/2 read 0.
            const float expected = k <= c.n / 2 ? c.level : 0.0f;
            ASSERT_NEAR(fft.getBuffer()[k], expected, 1e-6f) << "N " << c.n << " element " << k;
        }
    }
}

TEST(FFT, ConstantGives8192InElementZeroAtEveryLength)
{
    for (uint32_t n : {8192u, 16384u, 32768u, 65536u})
    {
        FFTW fft(n);
        AlignedBuffer x(n);
        for (uint32_t i = 0; i < n; ++i)
            x[i] = 1.0f;
        fft.forward(x, fft.getBuffer());
        // N ones sum to N in bin 0, and the 8192/N scale makes that 8192 at every length.
        EXPECT_NEAR(fft.getBuffer()[0], 8192.0f, 1e-2f) << "N " << n;
        for (uint32_t k = 1; k < n; ++k)
            ASSERT_NEAR(fft.getBuffer()[k], 0.0f, 1e-3f) << "N " << n << " element " << k;
    }
}

TEST(FFT, InverseIsExactInverseAt8192AndRepeatable)
{
    const uint32_t n = 8192;
    FFTW fft(n);
    AlignedBuffer x(n), back(n);
    fillTestSignal(x, 3);
    fft.forward(x, fft.getBuffer());
    fft.inverse(fft.getBuffer(), back);
    for (uint32_t i = 0; i < n; ++i)
        ASSERT_NEAR(back[i], x[i], 1e-5f) << i;

    // Nothing carries from one call to the next: the same input gives the same spectrum.
    AlignedBuffer first(n);
    fft.forward(x, first);
    AlignedBuffer other(n);
    fillTestSignal(other, 99);
    // Running another signal through the shared buffer first shows that nothing from it reaches
    // the next forward call.
    fft.forward(other, fft.getBuffer());
    fft.forward(x, fft.getBuffer());
    for (uint32_t i = 0; i < n; ++i)
        ASSERT_EQ(fft.getBuffer()[i], first[i]) << i;
}

TEST(FFT, ReportsSizeAndBinCount)
{
    FFTW fft(16384);
    EXPECT_EQ(fft.getSize(), 16384u);
    // A real transform of N points has N/2 + 1 bins: 8193 at 16384.
    EXPECT_EQ(fft.getBinCount(), 8193u);
    EXPECT_EQ(fft.getBuffer().getSize(), 16384u);
}

TEST(MagnitudePhase, GetMagnitudesReadsHalfcomplexAndHonoursLimit)
{
    const uint32_t n = 8192;
    AlignedBuffer spectrum(n);
    spectrum[0] = -3.0f;
    for (uint32_t k = 1; k < n / 2; ++k)
    {
        spectrum[k] = 3.0f;      // Re
        spectrum[n - k] = -4.0f; // Im
    }
    spectrum[n / 2] = -2.0f;

    MagnitudePhase full(n);
    ASSERT_EQ(full.count, n / 2 + 1);
    // Limit 0 asks for every bin: the real-only ends read |-3| = 3 and |-2| = 2, the others
    // sqrt(3*3 + 4*4) = 5.
    spectrum.getMagnitudes(full, 0);
    EXPECT_EQ(full.magnitudes[0], 3.0f);
    EXPECT_EQ(full.magnitudes[1], 5.0f);
    EXPECT_EQ(full.magnitudes[4095], 5.0f);
    EXPECT_EQ(full.magnitudes[4096], 2.0f);

    MagnitudePhase limited(n);
    for (float& m : limited.magnitudes)
        m = 7.0f;
    spectrum.getMagnitudes(limited, 1024);
    EXPECT_EQ(limited.magnitudes[0], 3.0f);
    EXPECT_EQ(limited.magnitudes[1023], 5.0f);
    EXPECT_EQ(limited.magnitudes[1024], 7.0f) << "bins from the limit on keep their values";
    EXPECT_EQ(limited.magnitudes[4095], 7.0f);
    EXPECT_EQ(limited.magnitudes[4096], 2.0f) << "the last bin is written whatever the limit";
}
