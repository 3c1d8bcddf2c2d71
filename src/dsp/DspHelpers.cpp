/*
 * Scalar helpers for the recogniser: rounding to 16-bit PCM, sums, median selection, a running
 * mean across a 1024-bin frame, and peak finding. findPeakSegments fills starts and peaks in step,
 * and makeSegmentEnds turns those starts into matching ends, so the three lists pair up by index.
 * median works on a copy because quickSelect reorders what it is given.
 */
#include "dsp/DspHelpers.h"

#include <algorithm>
#include <cmath>
#include <utility>

int16_t floatToInt16(float x)
{
    // Adding 0.5 before the floor rounds half up: 0.5/32768 gives 1, while -0.5/32768 gives 0.
    const double v = std::floor((double)x * 32768.0 + 0.5);
    if (!(v < 32767.0))
        return 32767; // full scale and above, NaN too
    if (v < -32768.0)
        return -32768;
    return (int16_t)v;
}

float sumAbs(const float* values, int n)
{
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += std::fabs(values[i]);
    return sum;
}

int partitionAroundPivot(float* values, int pivotIndex, int lo, int hi)
{
    // The pivot waits at hi while each smaller value is swapped below store; then the pivot goes
    // to store. For {3, 1, 2} with pivotIndex 1, the result is {1, 2, 3} and 0 is returned.
    const float pivot = values[pivotIndex];
    std::swap(values[pivotIndex], values[hi]);

    int store = lo;
    for (int i = lo; i < hi; ++i)
    {
        if (values[i] < pivot)
        {
            std::swap(values[store], values[i]);
            ++store;
        }
    }
    std::swap(values[store], values[hi]);
    return store;
}

float quickSelect(float* values, int k, int lo, int hi)
{
    for (;;)
    {
        // The middle index is the pivot; each pass narrows lo..hi to the side that holds k, which
        // must lie in lo..hi.
        const int p = partitionAroundPivot(values, (lo + hi) / 2, lo, hi);
        if (p == k)
            return values[k];
        if (k < p)
            hi = p - 1;
        else
            lo = p + 1;
    }
}

float median(const float* values, int n)
{
    std::vector<float> copy(values, values + n);
    if (n % 2 == 1)
        return quickSelect(copy.data(), n / 2, 0, n - 1);

    // The second selection runs on the copy as the first one left it.
    const float b = quickSelect(copy.data(), n / 2, 0, n - 1);
    // For n = 4 and {4, 1, 3, 2}, b is 3 and c is 2, which gives 2.5.
    const float c = quickSelect(copy.data(), n / 2 - 1, 0, n - 1);
    return (c + b) * 0.5f;
}

namespace
{
float medianOfThree(float x, float y, float z)
{
    // After the swap x <= y. If z is at least y, y is the median; otherwise the median is the
    // larger of z and x. For (5, 1, 3) this gives 3.
    if (x > y)
        std::swap(x, y);
    if (z >= y)
        return y;
    return z > x ? z : x;
}

// Six comparisons: the larger of the two leaders of the first four values is above at
// least three others and cannot be the median; the median is then the second largest of
// the remaining four, taken as two ordered pairs.
float medianOfFive(const float* x)
{
    float a = x[0], b = x[1];
    if (b > a)
        std::swap(a, b);
    float c = x[2], d = x[3];
    if (d > c)
        std::swap(c, d);

    // The pair whose leader is smaller gives big and small; p is the follower of the other pair.
    float big, small, p;
    if (c > a)
    {
        big = a;
        small = b;
        p = d;
    }
    else
    {
        big = c;
        small = d;
        p = b;
    }

    float e = x[4];
    if (e > p)
        std::swap(p, e);

    if (p > big)
        return big > e ? big : e;
    return p > small ? p : small;
}
} // namespace

float quickMedian(const float* values, int n)
{
    // Sizes 3 and 5 avoid the vector copy that median makes.
    if (n == 3)
        return medianOfThree(values[0], values[1], values[2]);
    if (n == 5)
        return medianOfFive(values);
    return median(values, n);
}

void runningMean(const float* in, int width, float* out)
{
    // Seeding with the first half bins means out[0] is the mean of in[0..half].
    const int half = width / 2;
    float sum = 0.0f;
    for (int i = 0; i < half; ++i)
        sum += in[i];
    int count = half;
    int next = half;

    for (int j = 0; j < spectrumFrameBins; ++j)
    {
        // For width 5, out[3] adds in[5] and then drops in[0], which averages in[1..5]; once next
        // reaches 1024 nothing is added or dropped.
        if (next < spectrumFrameBins)
        {
            sum += in[next];
            ++count;
            ++next;
        }
        if (count > width)
        {
            sum -= in[next - width - 1];
            --count;
        }
        out[j] = sum / float(count);
    }
}

void pickSpectralPeaks(const float* spectrum, std::vector<SpectralPeak>& peaks)
{
    for (int i = 1; i <= spectrumFrameBins - 3; ++i)
        if (spectrum[i] > spectrum[i - 1] && spectrum[i] > spectrum[i + 1])
            peaks.push_back({i, spectrum[i]});

    // Keeps half the count, rounded down, so 7 peaks keep their 3 largest; any entries already in
    // peaks count too.
    const size_t keep = peaks.size() / 2;
    std::nth_element(peaks.begin(), peaks.begin() + std::ptrdiff_t(keep), peaks.end(),
                     [](const SpectralPeak& x, const SpectralPeak& y) { return x.value > y.value; });
    peaks.resize(keep);
    std::sort(peaks.begin(), peaks.end(),
              [](const SpectralPeak& x, const SpectralPeak& y) { return x.bin < y.bin; });
}

void findPeakSegments(const float* spectrum, std::vector<int32_t>& starts, std::vector<int32_t>& peaks)
{
    int32_t start = 0;
    for (int32_t i = 1; i <= spectrumFrameBins - 3; ++i)
    {
        // A bin that is not above its left neighbour and is below its right one is a valley, and
        // the next segment starts one bin after it.
        if (spectrum[i - 1] >= spectrum[i] && spectrum[i] < spectrum[i + 1])
            start = i + 1;
        if (spectrum[i] > spectrum[i - 1] && spectrum[i] > spectrum[i + 1])
        {
            starts.push_back(start);
            peaks.push_back(i);
        }
    }
}

void makeSegmentEnds(const std::vector<int32_t>& starts, std::vector<int32_t>& ends)
{
    if (starts.empty())
        return;
    // Each segment ends where the next one starts: starts {0, 7, 20} give ends {7, 20, 1024}.
    ends.insert(ends.end(), starts.begin() + 1, starts.end());
    if (ends.empty() || ends.back() != spectrumFrameBins)
        ends.push_back(spectrumFrameBins);
}
