#pragma once

#include "ui/toolkit/TNComponent.h"

#include <functional>
#include <memory>

// The main window's CPU-load bar in the accent colour, with a warning sign at its left while the load is
// above one half, and the load in whole percent written in the bar, so that a small load reads too. It
// follows the load every 100 ms; the bar and the sign only move for changes of more than 0.05. Without
// an audio system there is nothing to measure, and the bar says so with a dash.
//
// Threading: message thread only; the load is a single number that the audio thread writes.
class TNCPUUsageCompoenent : public TNComponent, public juce::SettableTooltipClient, private juce::Timer
{
public:
    // readLoad gives the audio system's load (0 ... 1), or a negative value while there is no audio
    // system; productName goes into the tooltip.
    TNCPUUsageCompoenent(ResourceArchive* resources, const juce::String& productName,
                         std::function<float()> readLoad);
    ~TNCPUUsageCompoenent() override;

    float getShownLoad() const { return shownLoad; }
    // "12%", or a dash while nothing is measured.
    juce::String getShownText() const;
    bool isWarningShown() const { return warningImage->isVisible(); }

    // One reading, as the timer takes it.
    void update();

    void paint(juce::Graphics& g) override;

private:
    void timerCallback() override { update(); }

    std::function<float()> readLoad;
    std::unique_ptr<juce::ImageComponent> warningImage;
    float shownLoad = 0.0f;
    int shownPercent = -1; // -1: no audio system, nothing measured
};
