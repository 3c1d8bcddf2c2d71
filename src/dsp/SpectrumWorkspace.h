#pragma once

#include "dsp/AlignedBuffer.h"
#include "dsp/FFT.h"
#include "dsp/MagnitudePhase.h"

#include <memory>

// The working storage of one magnitude spectrum at one transform length: the frame to transform, the
// transform with its own buffers, and the bin magnitudes. Nothing in it outlives one spectrum, so the
// STFTs of one owner that take their spectra one after another share one workspace of their length
// instead of holding a copy each (the recogniser's processors of every pitch prediction do).
// Threading: construct and destroy off the audio thread; the STFTs that share it run on one thread at a
// time, so one spectrum at a time uses it.
class SpectrumWorkspace
{
public:
    using Ptr = std::shared_ptr<SpectrumWorkspace>;

    explicit SpectrumWorkspace(uint32_t fftSize);
    ~SpectrumWorkspace();

    SpectrumWorkspace(const SpectrumWorkspace&) = delete;
    SpectrumWorkspace& operator=(const SpectrumWorkspace&) = delete;

    uint32_t getFftSize() const noexcept { return fft->getSize(); }

    const std::unique_ptr<FFT> fft;
    AlignedBuffer frame;
    MagnitudePhase spectrum;
};
