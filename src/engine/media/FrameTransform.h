#pragma once

#include "dsp/AlignedBuffer.h"
#include "dsp/FFT.h"
#include "engine/media/PolarSpectrum.h"

#include <memory>

// One side of a short-time Fourier transform with frames of N samples every H samples: analysis turns the
// newest H samples, after the N - H before them, into a zero-phase spectrum (Hann window, frame centre
// moved to sample 0); synthesis turns a spectrum back into H samples by overlap-add.
//
// Threading: built off the audio thread; analyse and synthesise allocate nothing.
class FrameTransform
{
public:
    FrameTransform(uint32_t frameLength, uint32_t hop);

    uint32_t getFrameLength() const { return n; }
    uint32_t getHop() const { return h; }

    // samples holds H new samples.
    void analyse(const float* samples, PolarSpectrum& out);

    // Writes H samples of output.
    void synthesise(const PolarSpectrum& in, AlignedBuffer& out);

private:
    uint32_t n, h;
    std::unique_ptr<FFT> fft;
    AlignedBuffer spectrum;
    AlignedBuffer accumulator; // N - H samples of overlap still to add
    AlignedBuffer frame;
    AlignedBuffer history; // the N - H samples before the newest H
    std::unique_ptr<AlignedBuffer> window;

    void swapHalves();
};
