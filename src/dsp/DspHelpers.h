#pragma once

#include <cstdint>
#include <vector>

// Small statistics and the operations on the recogniser's 1024-bin magnitude frames.
// Stateless and reentrant. The frame operations run on the audio thread: they append to
// lists owned by the caller, which reserves room for a frame's worth of entries (at most
// 1024) beforehand so that appending never allocates. median allocates a copy of its input
// and belongs on the message thread; quickMedian of 3 or 5 values does not allocate.

constexpr int spectrumFrameBins = 1024;

struct SpectralPeak
{
    int32_t bin;
    float value;
};

// A sample in -1..1 as 16-bit PCM: rounded half up, limited to -32768..32767; NaN gives 32767.
int16_t floatToInt16(float x);

// Sum of absolute values in index order, in single precision; 0 when n <= 0.
float sumAbs(const float* values, int n);

// Median of n >= 1 values; the input is left as it was.
float median(const float* values, int n);

// Median by comparisons for 3 and 5 values, otherwise median.
float quickMedian(const float* values, int n);

// The value that sorting values[lo..hi] ascending would place at index k; reorders the range.
float quickSelect(float* values, int k, int lo, int hi);

// Lomuto partition of values[lo..hi] around values[pivotIndex]; returns the pivot's final index.
int partitionAroundPivot(float* values, int pivotIndex, int lo, int hi);

// Running mean of width >= 1 over a frame into a different array. Away from the edges out[j]
// is the mean of in[j + width/2 - width + 1 .. j + width/2]; the window is shorter at the low
// edge and stays on the last width bins at the high edge.
void runningMean(const float* in, int width, float* out);

// The stronger half (floor of m / 2 of m) of the frame's strict local maxima in bins
// 1..1021, in bin order.
void pickSpectralPeaks(const float* spectrum, std::vector<SpectralPeak>& peaks);

// Every strict local maximum in bins 1..1021 with the first bin after the latest valley
// below it (0 when none precedes it).
void findPeakSegments(const float* spectrum, std::vector<int32_t>& starts, std::vector<int32_t>& peaks);

// The end bin (exclusive) of every segment whose start is in starts; the last ends at 1024.
void makeSegmentEnds(const std::vector<int32_t>& starts, std::vector<int32_t>& ends);
