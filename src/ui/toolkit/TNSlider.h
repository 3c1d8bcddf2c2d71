#pragma once

#include "ui/toolkit/TNComponent.h"

#include <memory>

// A horizontal slider between two arrow buttons; an arrow steps the value by one interval, and a held
// arrow repeats once it has been held for more than 250 ms. Users reach the framework slider directly for
// listeners, values and colours.
//
// Threading: message thread only.
class TNSlider : public juce::Component, public juce::Button::Listener, private juce::Timer
{
public:
    TNSlider(ResourceArchive* resources, double minimum, double maximum, double interval);
    ~TNSlider() override;

    void resized() override;
    void buttonClicked(juce::Button* button) override;

    // The key-repeat period: 1000 / n ms, n being the number of steps in the range, kept within 1 ... 30.
    static int repeatPeriodFor(double minimum, double maximum, double interval);

    juce::Slider slider;
    std::unique_ptr<juce::DrawableButton> leftButton, rightButton;

private:
    void timerCallback() override;
    void step(float direction);

    juce::Button* heldButton = nullptr;
    int heldTime = 0;
    float direction = 0.0f;
};
