#include "dsp/FFTW.h"

#include <cstring>
#include <mutex>

namespace
{
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

FFTW::FFTW(uint32_t n) : FFT(n)
{
    // FFTW's own allocator gives the alignment its SIMD code wants; AlignedBuffer's
    // 16 bytes may be less, so the plans work on these buffers only.
    real = fftwf_alloc_real(n);
    complex = fftwf_alloc_complex(n / 2 + 1);
    std::memset(real, 0, sizeof(float) * n);
    std::memset(complex, 0, sizeof(fftwf_complex) * (n / 2 + 1));

    const std::lock_guard<std::mutex> guard(plannerLock());
    forwardPlan = fftwf_plan_dft_r2c_1d(int(n), real, complex, FFTW_ESTIMATE);
    inversePlan = fftwf_plan_dft_c2r_1d(int(n), complex, real, FFTW_ESTIMATE);
}

FFTW::~FFTW()
{
    {
        const std::lock_guard<std::mutex> guard(plannerLock());
        fftwf_destroy_plan(inversePlan);
        fftwf_destroy_plan(forwardPlan);
    }
    fftwf_free(complex);
    fftwf_free(real);
}

void FFTW::forward(const AlignedBuffer& input, AlignedBuffer& output) noexcept
{
    const uint32_t n = size;
    std::memcpy(real, input.getData(), sizeof(float) * n);
    fftwf_execute(forwardPlan);

    const float scale = float(8192.0 / double(n));
    float* out = output.getData();
    for (uint32_t k = 0; k <= n / 2; ++k)
        out[k] = scale * complex[k][0];
    for (uint32_t k = 1; k < (n + 1) / 2; ++k)
        out[n - k] = scale * complex[k][1];
}

void FFTW::inverse(const AlignedBuffer& input, AlignedBuffer& output) noexcept
{
    const uint32_t n = size;
    const float* in = input.getData();
    for (uint32_t k = 0; k <= n / 2; ++k)
    {
        complex[k][0] = in[k];
        complex[k][1] = 0.0f;
    }
    for (uint32_t k = 1; k < (n + 1) / 2; ++k)
        complex[k][1] = in[n - k];

    // The complex-to-real plan overwrites its input, which is ours and refilled every call.
    fftwf_execute(inversePlan);

    const float invN = 1.0f / float(n);
    float* out = output.getData();
    for (uint32_t k = 0; k < n; ++k)
        out[k] = real[k] * invN;
}
