#include "dsp/AlignedBuffer.h"

#include "dsp/MagnitudePhase.h"

#include <cmath>
#include <cstring>

AlignedBuffer::AlignedBuffer(uint32_t n) : size(n), data(nullptr), raw(new float[size_t(n) + 16]())
{
    // Step forward one float at a time to the next 16-byte boundary: at most 3 floats are
    // skipped, so n usable floats always remain of the n + 16 allocated.
    data = raw;
    while (reinterpret_cast<uintptr_t>(data) % 16 != 0)
        ++data;
}

AlignedBuffer::~AlignedBuffer()
{
    delete[] raw;
}

void AlignedBuffer::shiftAppend(const float* samples, uint32_t n, float gain) noexcept
{
    if (n >= size)
        return;

    std::memmove(data, data + n, sizeof(float) * (size - n));
    float* tail = data + (size - n);
    for (uint32_t k = 0; k < n; ++k)
        tail[k] = gain * samples[k];
}

void AlignedBuffer::getMagnitudes(MagnitudePhase& out, uint32_t limit) const noexcept
{
    const uint32_t c = out.count;
    float* mags = out.magnitudes.data();

    mags[0] = std::fabs(data[0]);

    uint32_t m = c - 1;
    if (limit != 0 && limit < c - 1)
        m = limit;

    for (uint32_t k = 1; k < m; ++k)
    {
        const float re = data[k];
        const float im = data[size - k];
        mags[k] = std::sqrt(re * re + im * im);
    }

    mags[c - 1] = std::fabs(data[size / 2]);
}
