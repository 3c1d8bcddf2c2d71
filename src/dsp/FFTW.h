#pragma once

#include "dsp/FFT.h"

#include <fftw3.h>

// FFT over FFTW's single-precision real transforms. Plans are made in the constructor with
// FFTW_ESTIMATE under one process-wide planner lock (FFTW's planner is not reentrant); the
// transforms only execute them on this object's preallocated buffers, so they neither
// allocate nor put more than FFTW's small fixed scratch on the caller's stack. The plug-in carries
// FFTW inside its own library, apart from any the host uses: as the library goes, with no transform
// left, the planner's memory goes with it (fftwf_cleanup), so that loading it again keeps nothing.
// Threading: construct and destroy off the audio thread (both take the planner lock);
// forward and inverse may run on the audio thread, one call at a time per object.
class FFTW final : public FFT
{
public:
    explicit FFTW(uint32_t n);
    ~FFTW() override;

    void forward(const AlignedBuffer& input, AlignedBuffer& output) noexcept override;
    void inverse(const AlignedBuffer& input, AlignedBuffer& output) noexcept override;

private:
    float* real = nullptr;            // N samples: forward input, inverse output
    fftwf_complex* complex = nullptr; // N / 2 + 1 bins: forward output, inverse input
    fftwf_plan forwardPlan = nullptr;
    fftwf_plan inversePlan = nullptr;
};
