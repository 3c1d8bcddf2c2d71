#pragma once

#include "ui/toolkit/TNComponent.h"

#include <functional>
#include <memory>

// The main window's CPU-load bar in the accent colour, with a warning sign at its left while the load is
// above one half. It follows the load every 100 ms, but only changes of more than 0.05 reach the screen.
//
// Threading: message thread only; the load is a single number that the audio thread writes.
class TNCPUUsageCompoenent : public TNComponent, public juce::SettableTooltipClient, private juce::Timer
{
public:
    // readLoad gives the audio system's load (0 ... 1); productName goes into the tooltip.
    TNCPUUsageCompoenent(ResourceArchive* resources, const juce::String& productName,
                         std::function<float()> readLoad);
    ~TNCPUUsageCompoenent() override;

    float getShownLoad() const { return shownLoad; }
    bool isWarningShown() const { return warningImage->isVisible(); }

    // One reading, as the timer takes it.
    void update();

    void paint(juce::Graphics& g) override;

private:
    void timerCallback() override { update(); }

    std::function<float()> readLoad;
    std::unique_ptr<juce::ImageComponent> warningImage;
    float shownLoad = 0.0f;
};
