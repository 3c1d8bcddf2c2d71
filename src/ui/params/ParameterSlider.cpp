#include "ui/params/ParameterSlider.h"

#include "app/resources/ResourceArchive.h"

namespace
{
const juce::Colour labelColour(0xff555555);
}

ParameterSlider::ParameterSlider(int parameterIndex, ResourceArchive* archive, Parameterized::Ptr object)
    : ParameterWidget(archive, std::move(object), parameterIndex)
{
    valueLabel.reset(addLabel(parameterized->getParameterText(index)));
    valueLabel->setFont(juce::Font("sergoe", "Regular", 12.0f));
    valueLabel->setJustificationType(juce::Justification::centred);
    valueLabel->setBounds(0, 0, 100, 12);
    valueLabel->setColour(juce::Label::textColourId, labelColour);

    slider = std::make_unique<juce::Slider>(juce::Slider::Rotary, juce::Slider::NoTextBox);
    addAndMakeVisible(slider.get());
    // Objects without a range of their own leave these as they are.
    double minimum = 0.0, maximum = 1.0, step = 0.0;
    parameterized->getParameterRange(index, minimum, maximum, step);
    slider->setRange(minimum, maximum, step);
    slider->addListener(this);
    slider->setBounds(25, 17, 50, 50);
    if (resources != nullptr)
        slider->setColour(juce::Slider::rotarySliderFillColourId, resources->getSecondaryColour());
    slider->setColour(juce::Slider::rotarySliderOutlineColourId, juce::Colour(0x00ffffff));

    nameLabel.reset(addLabel(displayName()));
    nameLabel->setBounds(0, 67, 100, 15);
    nameLabel->setJustificationType(juce::Justification::centred);
    nameLabel->setColour(juce::Label::textColourId, labelColour);

    setSize(100, 82);
    refreshFromParameter();
}

ParameterSlider::~ParameterSlider()
{
    slider->removeListener(this);
}

void ParameterSlider::refreshFromParameter()
{
    slider->setValue(parameterized->getParameterValue(index), juce::sendNotificationSync);
}

void ParameterSlider::sliderValueChanged(juce::Slider*)
{
    // The knob reports its value whenever it moves, also when it only took the parameter's own value:
    // write back only a value the object does not hold yet (one the user chose, or one snapped to the
    // knob's range and step).
    const double value = slider->getValue();
    if (value != parameterized->getParameterValue(index))
        parameterized->setParameterValue(index, value);
    valueLabel->setText(parameterized->getParameterText(index), juce::dontSendNotification);
}
