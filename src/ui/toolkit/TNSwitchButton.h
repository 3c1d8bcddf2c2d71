#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A button that switches a setting on and off, and looks like a switch: an indicator at its left lights
// while the setting is on, and the caption beside it names the setting. A click toggles it.
//
// Threading: message thread only.
class TNSwitchButton : public juce::TextButton
{
public:
    TNSwitchButton(const juce::String& caption, const juce::String& tooltip);

    // Where the indicator and the caption are drawn.
    juce::Rectangle<float> getIndicatorArea() const;
    juce::Rectangle<int> getCaptionArea() const;
    // The width at which the caption fits beside the indicator, for this height.
    int getWidthForHeight(int height) const;

    void paintButton(juce::Graphics& g, bool mouseOver, bool buttonDown) override;
};
