#pragma once

#include "ui/toolkit/TNSlider.h"

// A 0 ... 100 slider over a level bar: the owning section sets level (0 ... 1) and repaints; the bar turns
// green above 0.05.
//
// Threading: message thread only.
class TNMeterSlider : public juce::Component
{
public:
    TNMeterSlider(ResourceArchive* resources, juce::Slider::Listener* listener);

    void resized() override;
    void paint(juce::Graphics& g) override;

    TNSlider meterSlider;
    juce::Slider& innerSlider;
    float level = 0.0f;
};
