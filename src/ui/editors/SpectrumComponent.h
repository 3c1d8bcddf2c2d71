#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// A magnitude spectrum drawn as bars from the bottom, on a logarithmic scale from e^-10 to 1, each bar
// coloured by the pitch class of its frequency (bins span 0 to 22050 Hz).
//
// Threading: message thread only.
class SpectrumComponent : public juce::Component
{
public:
    SpectrumComponent(const float* magnitudes, int count);

    void paint(juce::Graphics& g) override;

    const std::vector<float>& getValues() const { return values; }

private:
    std::vector<float> values;
};
