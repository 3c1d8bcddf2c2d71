#include "dsp/InverseRealTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

// Each length against the sum that defines the transform, x_n = sum over all N bins of X_k e^(2 pi i k n /
// N), the upper bins the conjugates of the lower ones: powers of two, and lengths whose half has odd factors.
TEST(InverseRealTransform, GivesTheUnscaledInverseOfEveryBin)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (const int n : {2, 4, 16, 30, 42, 96, 1024})
    {
        SCOPED_TRACE(n);
        std::vector<std::complex<float>> bins((size_t)n / 2 + 1);
        for (auto& bin : bins)
            bin = {value(random), value(random)};
        std::vector<float> samples((size_t)n);
        InverseRealTransform transform(n);
        transform.perform(bins.data(), samples.data());

        double worst = 0.0;
        for (int t = 0; t < n; ++t)
        {
            std::complex<double> sum = bins[0].real();
            sum += bins[(size_t)n / 2].real() * std::cos(M_PI * t);
            for (int k = 1; k < n / 2; ++k)
                sum += 2.0 * std::complex<double>(bins[(size_t)k]) * std::polar(1.0, 2.0 * M_PI * k * t / n);
            worst = std::max(worst, std::abs(sum.real() - samples[(size_t)t]));
        }
        EXPECT_LT(worst, 1e-5 * n);
    }
}
