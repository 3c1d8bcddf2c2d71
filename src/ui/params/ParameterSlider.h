#pragma once

#include "ui/params/ParameterWidget.h"

#include <memory>

// A knob for a numeric parameter: the object's own text for the value above it, the name below.
class ParameterSlider : public ParameterWidget, public juce::Slider::Listener
{
public:
    ParameterSlider(int index, ResourceArchive* resources, Parameterized::Ptr object);
    ~ParameterSlider() override;

    /** Sets the knob to the parameter's value; a value the knob has to snap is written back snapped. */
    void refreshFromParameter() override;
    void sliderValueChanged(juce::Slider* slider) override;

    juce::Slider& getSlider() { return *slider; }
    juce::Label& getNameLabel() { return *nameLabel; }
    juce::Label& getValueLabel() { return *valueLabel; }

private:
    std::unique_ptr<juce::Label> valueLabel;
    std::unique_ptr<juce::Slider> slider;
    std::unique_ptr<juce::Label> nameLabel;
};
