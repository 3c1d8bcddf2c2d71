#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class TNSlider;
class TonverraInterface;

// A 0 ... 100 sensitivity slider over a live level bar. Its value / 100 goes to the controller as the
// overall sensitivity (pitch index -1) or as one note's sensitivity; the bar follows the player's input
// level (or that note's level) every 66 ms and repaints only when it moves by more than 0.02.
//
// Threading: message thread only; the levels it polls are single numbers the audio thread writes.
class SensitivitySlider : public juce::Component, private juce::Timer, private juce::Slider::Listener
{
public:
    SensitivitySlider(TonverraInterface* controller, bool vertical, juce::Slider::Listener* extraListener,
                      float initialValue, bool notify, bool enabled, int pitchIndex,
                      const juce::String& tooltip);
    ~SensitivitySlider() override;

    // The framework slider that carries the value (inside the arrows when horizontal).
    juce::Slider& getSlider() { return *slider; }
    float getShownLevel() const { return shownLevel; }

    // One poll of the level, as the timer takes it.
    void pollLevel();

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override { pollLevel(); }
    void sliderValueChanged(juce::Slider* changed) override;

    TonverraInterface* const controller;
    std::unique_ptr<TNSlider> horizontal;
    std::unique_ptr<juce::Slider> vertical;
    juce::Slider* slider;
    const int pitchIndex;
    float shownLevel = 0.0f;
};
