/*
 * Copies the magnitudes at construction and paints one bar per bin, one pixel wide, with the
 * height taken from the natural log of the magnitude and the hue from the pitch class of the bin's
 * frequency.
 */
#include "ui/editors/SpectrumComponent.h"

#include <cmath>

SpectrumComponent::SpectrumComponent(const float* magnitudes, int count)
    : values(magnitudes, magnitudes + juce::jmax(0, count))
{
    setOpaque(true);
    setBufferedToImage(true);
}

void SpectrumComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff000000));
    const int n = (int)values.size();
    const double w = getWidth(), h = getHeight();
    for (int j = 0; j < n; ++j)
    {
        // A magnitude of 1 gives a top of 0, the full height; e^-10 gives h, which draws no bar;
        // values above 1 rise past the top and are clipped below.
        const double top = h - (std::log((double)values[(size_t)j]) + 10.0) / 10.0 * h;
        // Silent bins give minus infinity and no bar; negative ones not a number and no bar.
        if (!(top < h))
            continue;
        const double f = (double)j / n * 22050.0;
        // 440 Hz gives 12 * log2(64) - 3 = 69, then 69 mod 12 = 9 and a hue of 0.75.
        double c = f >= 1.0 ? 12.0 * std::log2(f / 6.875) - 3.0 : 0.0;
        c = c > 12.0 ? std::fmod(c, 12.0) == 0.0 ? 12.0 : std::fmod(c, 12.0) : c;
        g.setColour(juce::Colour::fromHSV((float)(c / 12.0), 0.5f, 0.4f, 1.0f));
        const double clippedTop = juce::jmax(0.0, top);
        g.fillRect((int)((double)j / n * w), (int)clippedTop, 1, (int)std::ceil(h - clippedTop));
    }
}
