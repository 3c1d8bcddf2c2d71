#include "dsp/STFT.h"

#include "dsp/DspHelpers.h"
#include "dsp/FFTW.h"
#include "dsp/Windows.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstring>

STFT::STFT(int windowSize, int fftSize, int kind)
    : kind(kind), fft(std::make_unique<FFTW>(uint32_t(fftSize))),
      window(createWindow(kind, uint32_t(windowSize))), frame(uint32_t(fftSize)), spectrum(uint32_t(fftSize)),
      history(uint32_t(windowSize))
{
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
        const uint32_t w = std::min(window->getSize(), frame.getSize());
        for (uint32_t j = 0; j < w; ++j)
            frame[j] = (*window)[j] * history[j];
        std::fill(frame.getData() + w, frame.getData() + frame.getSize(), 0.0f);
    }
    transformInto(out, nBins);
}

void STFT::computeSpectrum(float* out, int nBins, int offset, int lengthDelta) noexcept
{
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
    const int n = int(frame.getSize());
    const float* h = history.getData();
    float* f = frame.getData();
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
    AlignedBuffer& spectrumBuffer = fft->getBuffer();
    fft->forward(frame, spectrumBuffer);
    if (nBins <= 0)
        return;

    // Bins above N / 2 do not exist; a request past them gets zeros there.
    const int bins = std::min(nBins, int(fft->getSize() / 2));
    spectrumBuffer.getMagnitudes(spectrum, uint32_t(bins));
    std::copy(spectrum.magnitudes.begin(), spectrum.magnitudes.begin() + bins, out);
    std::fill(out + bins, out + nBins, 0.0f);
}
