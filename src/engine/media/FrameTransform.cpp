/*
 * Moves a sliding frame through a Hann-windowed FFT and back, one call per hop. analyse appends
 * the newest H samples to the kept history, windows and rotates the frame, and converts the
 * halfcomplex result to polar bins. synthesise reverses those steps and overlap-adds the frame
 * into its accumulator. Each direction keeps its own state (history or accumulator); the frame and
 * spectrum buffers are shared scratch.
 */
#include "engine/media/FrameTransform.h"

#include "dsp/FFTW.h"
#include "dsp/Windows.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cstring>

FrameTransform::FrameTransform(uint32_t frameLength, uint32_t hop)
    : n(frameLength), h(std::min(hop, frameLength)), fft(std::make_unique<FFTW>(frameLength)),
      spectrum(frameLength), accumulator(std::max(1u, frameLength - h)), frame(frameLength),
      history(std::max(1u, frameLength - h)), window(createWindow(hannWindow, frameLength))
{
}

void FrameTransform::swapHalves()
{
    float* d = frame.getData();
    std::rotate(d, d + n / 2, d + n);
}

void FrameTransform::analyse(const float* samples, PolarSpectrum& out)
{
    const uint32_t kept = n - h;
    std::memcpy(frame.getData(), history.getData(), sizeof(float) * kept);
    std::memcpy(frame.getData() + kept, samples, sizeof(float) * h);
    // The history for the next call is saved before windowing changes the frame.
    std::memcpy(history.getData(), frame.getData() + h, sizeof(float) * kept);

    juce::FloatVectorOperations::multiply(frame.getData(), window->getData(), (int)n);
    swapHalves();
    fft->forward(frame, spectrum);
    out.setFromHalfcomplex(spectrum);
}

void FrameTransform::synthesise(const PolarSpectrum& in, AlignedBuffer& out)
{
    in.toHalfcomplex(spectrum);
    fft->inverse(spectrum, frame);
    swapHalves();

    // g = 2H / N, and N / 8192 undoes the forward transform's level scaling.
    const float g = 2.0f * (float)h / (float)n * ((float)n / 8192.0f);
    // Example N = 2048, H = 512: g = 0.5 × 0.25 = 0.125. The first 512 of the 1536 accumulated
    // samples go out, the other 1024 slide to the front, and the last 512 are zeroed. Then g ×
    // frame[512..2047] is added.
    const uint32_t kept = n - h;
    for (uint32_t i = 0; i < h; ++i)
        out[i] = g * frame[i] + (i < kept ? accumulator[i] : 0.0f);

    float* acc = accumulator.getData();
    if (kept > h)
        std::memmove(acc, acc + h, sizeof(float) * (kept - h));
    std::fill(acc + (kept > h ? kept - h : 0), acc + kept, 0.0f);
    for (uint32_t j = 0; j < kept; ++j)
        acc[j] += g * frame[h + j];
}
