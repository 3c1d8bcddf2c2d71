#pragma once

#include "dsp/AlignedBuffer.h"

#include <cstdint>

// Real-input transform of a fixed length N between signals and halfcomplex spectra:
// r0, r1, ..., r(N/2), i(N/2 - 1), ..., i1 for X_k = sum x_n e^(-2 pi i k n / N).
// forward scales the spectrum by 8192 / N, so its bins keep the same level at every
// length; inverse undoes the unscaled transform (the two are mutual inverses only at 8192).
// Threading: build and destroy off the audio thread; one transform at a time per object.
class FFT
{
public:
    explicit FFT(uint32_t n) : size(n), binCount(n / 2 + 1), buffer(n) {}
    virtual ~FFT() = default;

    FFT(const FFT&) = delete;
    FFT& operator=(const FFT&) = delete;

    // input holds at least N samples; output receives N floats in halfcomplex layout.
    virtual void forward(const AlignedBuffer& input, AlignedBuffer& output) noexcept = 0;
    // input holds N floats in halfcomplex layout; output receives the N samples.
    virtual void inverse(const AlignedBuffer& input, AlignedBuffer& output) noexcept = 0;

    uint32_t getSize() const noexcept { return size; }
    uint32_t getBinCount() const noexcept { return binCount; }

    // The transform's own spectrum buffer of N floats, for callers to pass as forward's output.
    AlignedBuffer& getBuffer() noexcept { return buffer; }

protected:
    const uint32_t size;
    const uint32_t binCount;
    AlignedBuffer buffer;
};
