/*
 * Builds analysis window tables: createWindow evaluates, for every index, the formula its kind
 * selects in windowValue, in double precision, while Kaiser goes to its own builder with beta 3,
 * which relies on besselI0. The helpers above windowValue take the constants it derives once per
 * sample.
 */
#include "dsp/Windows.h"

#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;

// cos(m pi i / d), with the argument formed left to right as written.
double cosOf(double m, uint32_t i, double d)
{
    return std::cos(m * pi * i / d);
}

double hann(uint32_t i, double d)
{
    return 0.5 - 0.5 * cosOf(2.0, i, d);
}

// Divides by (n + 1) / 2, not (n - 1) / 2, so the window stays above 0 at its ends.
double welch(uint32_t i, double c, double r)
{
    // Example n = 3: c = 1 and r = 2, so i = 0 gives x = -0.5 and the value 0.75, and i = 1 gives
    // 1.
    const double x = (i - c) / r;
    return 1.0 - x * x;
}

// Tapered cosine with taper fraction 0.01, in the mixed precisions the window was tuned with.
double tukey(uint32_t i, uint32_t n)
{
    // The taper width stays in float and half of it is the rise length; the rise branch maps i
    // from 0 up to half onto a from -1 to 0, so the value climbs from 0 to 1.
    const float taper = float(n - 1) * 0.01f;
    const double half = double(taper) * 0.5;
    const double s = double(0.005f);

    if (half > i)
    {
        const double a = double(float(2 * i) / taper) - 1.0;
        return (std::cos(pi * a) + 1.0) * 0.5;
    }
    // The fall covers only the indices past (1 - 0.005) of the last index; everything between the
    // two tapers is 1.
    if (i > double(n - 1) * (1.0 - s))
    {
        const double a = double(float(2 * i) / taper - 200.0f) + 1.0;
        return (std::cos(pi * a) + 1.0) * 0.5;
    }
    return 1.0;
}

double windowValue(int kind, uint32_t i, uint32_t n)
{
    // d is the last index, c the centre and r the Welch half-width; h = n / 2 splits the two-part
    // windows, so for n = 5 the rise takes indices 0 and 1 and the second part takes 2 to 4.
    const double d = double(n) - 1.0;
    const uint32_t h = n / 2;
    const double c = (double(n) - 1.0) / 2.0;
    const double r = (double(n) + 1.0) / 2.0;

    switch (kind)
    {
    case rectangularWindow:
        return 1.0;
    case hannRiseFlatWindow:
        // Only the first h samples follow the Hann rise; every later sample is 1, so the window
        // ends unattenuated.
        return i < h ? hann(i, d) : 1.0;
    case hammingWindow:
        return 0.54 - 0.46 * cosOf(2.0, i, d);
    case hannWindow:
        return 0.5 - 0.5 * cosOf(2.0, i, d);
    // Same formula as hannWindow in another order, so values can differ from it in their last
    // bits.
    case hannWindowSecondForm:
        return (1.0 - cosOf(2.0, i, d)) * 0.5;
    case blackmanWindow:
        return 0.42 - 0.5 * cosOf(2.0, i, d) + 0.08 * cosOf(4.0, i, d);
    case blackmanHarrisWindow:
        return 0.35875 - 0.48829 * cosOf(2.0, i, d) + 0.14128 * cosOf(4.0, i, d) - 0.01168 * cosOf(6.0, i, d);
    case gaussianWindow:
    {
        // Peak 1 at n / 2, exp(-1) at i = 0. n * n is formed in double so that long windows
        // keep their shape instead of wrapping past 32 bits.
        const double e = 2.0 * i - double(n);
        return std::exp(e * e * (-1.0 / (double(n) * double(n))));
    }
    case welchWindow:
        return welch(i, c, r);
    case hannRiseWelchFallWindow:
        return i < h ? hann(i, d) : welch(i, c, r);
    case triangularWindow:
        // Example n = 4: i = 0 gives 1 - 4 / 5 = 0.2 and i = 2 gives 1; the ends never reach 0.
        return 1.0 - std::fabs(2.0 * i - double(n)) / (double(n) + 1.0);
    case tukeyWindow:
        return tukey(i, n);
    case flatTopWindow:
    {
        // The divisor is the float nearest 4.6, widened to double, not the double 4.6.
        const double f = double(4.6f);
        return (1.0 - 1.93 * cosOf(2.0, i, d) + 1.29 * cosOf(4.0, i, d) - 0.388 * cosOf(6.0, i, d) +
                0.0322 * cosOf(8.0, i, d)) /
               f;
    }
    case exponentialHannWindow:
        // The exponential factor is 1 at the centre i = d / 2 and exp(-2) at both ends, narrowing
        // the Hann peak.
        return std::exp(-2.0 * std::fabs(d - 2.0 * i) / d) * 0.5 * (1.0 - cosOf(2.0, i, d));
    default:
        // createWindow never reaches this case: it handles Kaiser itself and returns early for the
        // adaptive kind and for codes outside 0..15.
        return 0.0;
    }
}
} // namespace

std::unique_ptr<AlignedBuffer> createWindow(int kind, uint32_t n)
{
    // Kaiser uses a fixed beta of 3 and skips the code range check below.
    if (kind == kaiserWindow)
        return createKaiserWindow(3.0, n);

    auto window = std::make_unique<AlignedBuffer>(n);
    // Kinds with no formula get the buffer exactly as the AlignedBuffer constructor leaves it.
    if (kind < 0 || kind > 15 || kind == adaptiveWindow)
        return window;

    for (uint32_t i = 0; i < n; ++i)
        (*window)[i] = float(windowValue(kind, i, n));
    return window;
}

std::unique_ptr<AlignedBuffer> createKaiserWindow(double beta, uint32_t n)
{
    auto window = std::make_unique<AlignedBuffer>(n);
    // Dividing by I0(beta) makes the sample where t = 0 (the middle one for odd n) equal 1, and
    // both ends 1 / I0(beta).
    const double inv = 1.0 / besselI0(beta);
    const double step = 1.0 / (double(n) - 1.0);

    for (uint32_t i = 0; i < n; ++i)
    {
        // t runs linearly from -1 at i = 0 to 1 at i = n - 1.
        const double t = double(i) * 2.0 * step - 1.0;
        (*window)[i] = float(besselI0(beta * std::sqrt(1.0 - t * t)) * inv);
    }
    return window;
}

double besselI0(double x)
{
    // Sums (x/2)^(2k) / (k!)^2 term by term, each term made from the last by x^2 / (4k^2),
    // stopping once the next term is at most 1e-6 of the sum; besselI0(0) adds 1, sees a zero term
    // and returns 1.
    double sum = 0.0;
    double term = 1.0;
    double k = 0.0;
    do
    {
        k += 1.0;
        sum += term;
        term = term * x * x / (4.0 * k * k);
    } while (term > sum * 1e-6);
    return sum;
}
