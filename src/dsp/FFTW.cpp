#include "dsp/FFTW.h"

#include <dlfcn.h>

#include <cstring>
#include <mutex>

namespace
{
// Both made as the library loads (constant-initialised), so that they outlast every transform of ours.
std::mutex plannerLock;
int liveTransforms = 0; // under plannerLock

// Whether FFTW's code lies in the same loaded file as ours: linked into this library, its planner is ours
// alone. Shared with the host (another user may hold plans), it is not ours to clean up.
bool plannerIsOurOwn()
{
    Dl_info fftw{}, ours{};
    return dladdr(reinterpret_cast<void*>(&fftwf_cleanup), &fftw) != 0 &&
           dladdr(reinterpret_cast<void*>(&plannerIsOurOwn), &ours) != 0 && fftw.dli_fbase == ours.dli_fbase;
}

// FFTW's planner keeps its solvers and what it learnt (about 120 kB) until fftwf_cleanup. A plug-in unloaded
// by its host would leave them on the heap at each load: at the library's end, once no transform of ours
// is left, they go. Nothing of the loader is called under the planner lock.
struct PlannerCleanupAtUnload
{
    ~PlannerCleanupAtUnload()
    {
        if (!plannerIsOurOwn())
            return;
        const std::lock_guard<std::mutex> guard(plannerLock);
        if (liveTransforms == 0)
            fftwf_cleanup();
    }
};
const PlannerCleanupAtUnload plannerCleanupAtUnload;
} // namespace

FFTW::FFTW(uint32_t n) : FFT(n)
{
    // FFTW's own allocator gives the alignment its SIMD code wants; AlignedBuffer's
    // 16 bytes may be less, so the plans work on these buffers only.
    real = fftwf_alloc_real(n);
    complex = fftwf_alloc_complex(n / 2 + 1);
    std::memset(real, 0, sizeof(float) * n);
    std::memset(complex, 0, sizeof(fftwf_complex) * (n / 2 + 1));

    const std::lock_guard<std::mutex> guard(plannerLock);
    forwardPlan = fftwf_plan_dft_r2c_1d(int(n), real, complex, FFTW_ESTIMATE);
    inversePlan = fftwf_plan_dft_c2r_1d(int(n), complex, real, FFTW_ESTIMATE);
    ++liveTransforms;
}

FFTW::~FFTW()
{
    {
        const std::lock_guard<std::mutex> guard(plannerLock);
        fftwf_destroy_plan(inversePlan);
        fftwf_destroy_plan(forwardPlan);
        --liveTransforms;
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
