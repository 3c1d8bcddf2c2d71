#include "dsp/STFT.h"

#include "dsp/DspHelpers.h"
#include "dsp/SharedWindows.h"
#include "dsp/Windows.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

STFT::STFT(int windowSize, int fftSize, int kind, SpectrumWorkspace::Ptr sharedWorkspace)
    : kind(kind), window(sharedWindow(kind, uint32_t(windowSize))),
      workspace(sharedWorkspace != nullptr ? std::move(sharedWorkspace)
                                           : std::make_shared<SpectrumWorkspace>(uint32_t(fftSize))),
      history(uint32_t(windowSize))
{
    jassert(workspace->getFftSize() == uint32_t(fftSize));
    jassert(fftSize >= windowSize);
    jassert(kind != adaptiveWindow || fftSize >= 2 * (windowSize - 5));
}

STFT::~STFT() = default;

float STFT::getLevel() const noexcept
{
    const int w = int(history.getSize());
    return sumAbs(history.getData(), w) / float(w);
}

void STFT::addSamples(const float* samples, int n, float gain) noexcept
{
    if (n <= 0)
        return;
    history.shiftAppend(samples, uint32_t(n), gain);
}

void STFT::clearHistory() noexcept
{
    std::fill(history.getData(), history.getData() + history.getSize(), 0.0f);
}

void STFT::computeMagnitudes(float* out, int nBins) noexcept
{
    if (kind == adaptiveWindow)
    {
        buildAdaptiveFrame();
    }
    else
    {
        // A window longer than the transform (a set-up fault) is cut, never overrun.
        AlignedBuffer& frame = workspace->frame;
        const uint32_t w = std::min(window->getSize(), frame.getSize());
        for (uint32_t j = 0; j < w; ++j)
            frame[j] = (*window)[j] * history[j];
        std::fill(frame.getData() + w, frame.getData() + frame.getSize(), 0.0f);
    }
    transformInto(out, nBins);
}

void STFT::computeSpectrum(float* out, int nBins, int offset, int lengthDelta) noexcept
{
    AlignedBuffer& frame = workspace->frame;
    const int w = int(history.getSize());
    const int n = int(frame.getSize());
    // The caller keeps the stretch inside the history and the frame; out-of-range values are
    // clipped rather than read or written past either buffer.
    const int start = juce::jlimit(0, w, offset);
    const int length = juce::jlimit(0, std::min(w - start, n), w + lengthDelta);

    std::memcpy(frame.getData(), history.getData() + start, sizeof(float) * size_t(length));
    std::fill(frame.getData() + length, frame.getData() + n, 0.0f);
    transformInto(out, nBins);
}

// Kind 13: the waveform up to the latest clear peak p followed by its mirror image about
// the peak (2p samples), with a Hamming rise over the first and a fall over the last quarter.
void STFT::buildAdaptiveFrame() noexcept
{
    const int w = int(history.getSize());
    const int n = int(workspace->frame.getSize());
    const float* h = history.getData();
    float* f = workspace->frame.getData();
    std::fill(f, f + n, 0.0f);

    int p = -1;
    for (int i = std::min(w - 5, n / 2); i >= 5; --i)
    {
        if (h[i - 2] < h[i - 1] && h[i - 1] < h[i] && h[i] > h[i + 1] && h[i + 1] > h[i + 2])
        {
            p = i;
            break;
        }
    }
    if (p < 0)
        return;

    const int hp = p / 2;
    const double period = double(p - 1);
    auto taper = [period](int x)
    {
        return float(0.54 - 0.46 * std::cos(2.0 * 3.14159265358979323846 * x / period));
    };

    for (int k = 0; k < p; ++k)
        f[k] = k < hp ? h[k] * taper(k) : h[k];
    for (int k = 0; k < p; ++k)
        f[p + k] = k < hp ? h[p - k] : h[p - k] * taper(p - k);
}

void STFT::transformInto(float* out, int nBins) noexcept
{
    FFT& fft = *workspace->fft;
    AlignedBuffer& spectrumBuffer = fft.getBuffer();
    fft.forward(workspace->frame, spectrumBuffer);
    if (nBins <= 0)
        return;

    // Bins above N / 2 do not exist; a request past them gets zeros there.
    const int bins = std::min(nBins, int(fft.getSize() / 2));
    MagnitudePhase& spectrum = workspace->spectrum;
    spectrumBuffer.getMagnitudes(spectrum, uint32_t(bins));
    std::copy(spectrum.magnitudes.begin(), spectrum.magnitudes.begin() + bins, out);
    std::fill(out + bins, out + nBins, 0.0f);
}
