#pragma once

#include <cstdint>

struct MagnitudePhase;

// Float buffer whose data starts on a 16-byte boundary, zero after construction.
// Threading: built and destroyed off the audio thread; shiftAppend and getMagnitudes allocate
// nothing and may run on the audio thread (one thread at a time per buffer).
class AlignedBuffer
{
public:
    explicit AlignedBuffer(uint32_t n);
    ~AlignedBuffer();

    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;

    uint32_t getSize() const noexcept { return size; }
    float* getData() noexcept { return data; }
    const float* getData() const noexcept { return data; }
    float& operator[](uint32_t i) noexcept { return data[i]; }
    const float& operator[](uint32_t i) const noexcept { return data[i]; }

    // Slides n new samples, times gain, into the end of the buffer; the oldest n fall out
    // at the front. A block of size samples or more is dropped whole.
    void shiftAppend(const float* samples, uint32_t n, float gain) noexcept;

    // Reads this buffer as a halfcomplex spectrum and writes bin magnitudes into out, which
    // must be built for the same length. A non-zero limit below the last bin stops after
    // bin limit - 1; the last bin is always written and the skipped bins keep their values.
    void getMagnitudes(MagnitudePhase& out, uint32_t limit) const noexcept;

private:
    uint32_t size;
    float* data;
    float* raw;
};
