/*
 * Pitch bend and shift panel: bend on/off radio buttons, a 1..12 bend range slider, a -24..24
 * shift slider, and five octave buttons for -2..+2 that only move the shift slider. Buttons and
 * sliders write to the controller through their callbacks. refreshFromSettings and
 * controlChangedByMidi set the controls from stored or MIDI-applied values. Toggles there are set
 * silently, but slider values are sent asynchronously, so sliderValueChanged writes them back to
 * the controller afterwards.
 */
#include "ui/sections/MIDIPitchComponent.h"

#include "ui/main/PanelServices.h"
#include "ui/toolkit/TNHeaderComponent.h"
#include "ui/toolkit/TNSlider.h"

#include <cmath>

MIDIPitchComponent::MIDIPitchComponent(TonverraInterface* c) : SectionComponent(c)
{
    header.reset(addHeader("MIDI Pitch Bend / Shift", this));
    bendsLabel.reset(addLabel("Pitch Bends"));
    enabledButton.reset(
        addRadioButton(this, "Enabled",
                       "Send out pitch bends to the instrument. Note you need to also set the Pitch "
                       "Bend Range to match that of your instrument."));
    disabledButton.reset(addRadioButton(this, "Disabled", "Don't send out pitch bends to the instrument."));
    rangeLabel.reset(addLabel("Pitch Bend Range"));
    rangeSlider.reset(
        addSlider(this, 1.0, 12.0, 1.0, "Set to the pitch bend range matching that of the synth you play."));
    shiftLabel.reset(addLabel("Pitch Shift"));
    shiftSlider.reset(addSlider(this, -24.0, 24.0, 1.0, "Set number of pitches to shift"));
    octaveLabel.reset(addLabel("Octave Shift"));
    // Button index i stands for m = i - 2 octaves, which buttonClicked relies on.
    for (int m = -2; m <= 2; ++m)
        octaveButtons.emplace_back(
            addTextButton(this, juce::String(m), "Shift " + juce::String(m) + " octaves"));
    refreshFromSettings();
    controller->addControlObserver(this);
}

MIDIPitchComponent::~MIDIPitchComponent()
{
    controller->removeControlObserver(this);
}

void MIDIPitchComponent::refreshFromSettings()
{
    const int type = controller->getProjectValue("pitchbendtype", "0").getIntValue();
    disabledButton->setToggleState(type == 0, juce::dontSendNotification);
    // Any stored type above 0 counts as enabled.
    enabledButton->setToggleState(type > 0, juce::dontSendNotification);
    // The default range is 2 and the default shift is 0.
    rangeSlider->slider.setValue(controller->getProjectValue("pitchbendrange", "2").getIntValue(),
                                 juce::sendNotificationAsync);
    shiftSlider->slider.setValue(controller->getProjectValue("pitchshift", "0").getIntValue(),
                                 juce::sendNotificationAsync);
}

void MIDIPitchComponent::buttonClicked(juce::Button* button)
{
    if (button == enabledButton.get())
        controller->setPitchBendType(button->getToggleState() ? 1 : 0);
    else if (button == disabledButton.get())
        controller->setPitchBendType(button->getToggleState() ? 0 : 1);
    else
        for (size_t i = 0; i < octaveButtons.size(); ++i)
            if (button == octaveButtons[i].get())
                shiftSlider->slider.setValue(12.0 * ((int)i - 2), juce::sendNotificationAsync);
}

void MIDIPitchComponent::sliderValueChanged(juce::Slider* slider)
{
    if (slider == &rangeSlider->slider)
        controller->setPitchBendRange((juce::int8)std::floor(slider->getValue() + 0.5));
    else if (slider == &shiftSlider->slider)
        controller->setPitchShift((juce::int8)std::floor(slider->getValue() + 0.5));
}

void MIDIPitchComponent::controlChangedByMidi(int code, float value)
{
    if (code == 3)
    {
        // Only a value of exactly 0 shows bends as disabled.
        disabledButton->setToggleState(value == 0.0f, juce::dontSendNotification);
        enabledButton->setToggleState(value > 0.0f, juce::dontSendNotification);
    }
    else if (code == 4)
        rangeSlider->slider.setValue(1.0 + 11.0 * value, juce::sendNotificationAsync);
    else if (code == 5)
        shiftSlider->slider.setValue(48.0 * value - 24.0, juce::sendNotificationAsync);
}

void MIDIPitchComponent::helpButtonClicked()
{
    PanelServices::openHelp(*this, "Midi Pitch Bend / Pitch Shift Help", {29, 30});
}

void MIDIPitchComponent::resized()
{
    const Grid grid(getWidth());
    header->setBounds(0, 0, getWidth(), Grid::rowHeight);
    bendsLabel->setBounds(grid.label(Grid::row(0)));
    disabledButton->setBounds(grid.half(0, Grid::row(0)));
    enabledButton->setBounds(grid.half(1, Grid::row(0)));
    rangeLabel->setBounds(grid.label(Grid::row(1)));
    rangeSlider->setBounds(grid.control(Grid::row(1)));
    shiftLabel->setBounds(grid.label(Grid::row(2)));
    shiftSlider->setBounds(grid.control(Grid::row(2)));
    octaveLabel->setBounds(grid.label(Grid::row(3)));
    const auto column = grid.control(Grid::row(3));
    // Five buttons share the control column with four 5-px gaps, so a 220-px column gives buttons
    // 40 px wide.
    const int w = (column.getWidth() - 20) / 5;
    for (size_t i = 0; i < octaveButtons.size(); ++i)
        octaveButtons[i]->setBounds(column.getX() + (int)i * (w + 5), column.getY(), w, Grid::rowHeight);
    fitHeight(Grid::heightFor(4));
    PanelServices::registerTarget(29, rangeLabel.get(), rangeSlider.get(), enabledButton.get());
    // Help page 30 highlights the shift label and the last octave button.
    PanelServices::registerTarget(30, shiftLabel.get(), octaveButtons.back().get());
}
