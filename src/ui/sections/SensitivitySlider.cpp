/*
 * Builds either a vertical framework slider or a horizontal TNSlider, forwards its value to the
 * controller and paints the polled level as a bar over a track. The constructor owns one of the
 * two sliders and points slider at the framework slider that holds the value; every later method
 * reads through that pointer. The timer started in the constructor calls pollLevel until the
 * destructor stops it, and pollLevel repaints only when the shown level moves.
 */
#include "ui/sections/SensitivitySlider.h"

#include "app/TonverraInterface.h"
#include "engine/TactusPlayer.h"
#include "ui/main/PanelServices.h"
#include "ui/toolkit/TNSlider.h"

#include <cmath>

SensitivitySlider::SensitivitySlider(TonverraInterface* c, bool isVertical,
                                     juce::Slider::Listener* extraListener, float initialValue, bool notify,
                                     bool enabled, int pitch, const juce::String& tooltip)
    : controller(c), pitchIndex(pitch)
{
    if (isVertical)
    {
        vertical = std::make_unique<juce::Slider>(juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        slider = vertical.get();
    }
    else
    {
        horizontal = std::make_unique<TNSlider>(PanelServices::archiveOf(controller), 0.0, 100.0, 1.0);
        slider = &horizontal->slider;
    }
    // The framework calls the newest listener first: our own forwarding runs before the extra handler.
    if (extraListener != nullptr)
        slider->addListener(extraListener);
    slider->addListener(this);
    slider->setRange(0.0, 100.0, 1.0);
    // With notify the value reaches the controller later, through sliderValueChanged, once the
    // async notification arrives.
    slider->setValue(initialValue, notify ? juce::sendNotificationAsync : juce::dontSendNotification);
    slider->setEnabled(enabled);
    slider->setColour(juce::Slider::backgroundColourId, juce::Colours::transparentBlack);
    if (tooltip.isNotEmpty())
        slider->setTooltip(tooltip);
    // Polls every 66 ms, about 15 times a second.
    startTimer(66);
    if (horizontal != nullptr)
        addAndMakeVisible(horizontal.get());
    else
        addAndMakeVisible(vertical.get());
}

SensitivitySlider::~SensitivitySlider()
{
    stopTimer();
}

void SensitivitySlider::pollLevel()
{
    // With no controller or no player the bar keeps its last level.
    auto* player = controller != nullptr ? controller->getPlayer() : nullptr;
    if (player == nullptr)
        return;
    float x = pitchIndex < 0 ? player->getInputLevel() : player->getNoteLevel(pitchIndex);
    // NaN and negatives show as 0 and anything above 1 as 1; levels under 0.05 also show as 0, so
    // 0.03 draws an empty bar and 1.4 a full one.
    if (x < 0.0f || std::isnan(x))
        x = 0.0f;
    else if (x > 1.0f)
        x = 1.0f;
    else if (x < 0.05f)
        x = 0.0f;
    // A move of 0.02 or less keeps the old level and skips the repaint: shown 0.50, polled 0.51
    // does nothing.
    if (std::abs(x - shownLevel) > 0.02f)
    {
        shownLevel = x;
        repaint();
    }
}

void SensitivitySlider::sliderValueChanged(juce::Slider*)
{
    if (controller == nullptr)
        return;
    // The 0 to 100 slider maps to 0 to 1, so 75 sends 0.75; a negative pitchIndex means the
    // overall sensitivity.
    const float v = (float)(slider->getValue() / 100.0);
    if (pitchIndex < 0)
        controller->setSensitivity(v);
    else
        controller->setNoteSensitivity(pitchIndex, v);
}

void SensitivitySlider::resized()
{
    if (horizontal != nullptr)
        horizontal->setBounds(getLocalBounds());
    else
        vertical->setBounds(getLocalBounds());
}

void SensitivitySlider::paint(juce::Graphics& g)
{
    const int w = slider->getWidth(), h = slider->getHeight();
    const juce::Colour track(0xff808080), bar(0xff55c400);
    if (vertical != nullptr)
    {
        // For w = 30 and h = 120 the track runs x 10, y 15, 10 wide, 90 high; a level of 0.5 gives
        // b = 45, a bar from y 60 down to the track's bottom at 105.
        const float corner = (float)(w / 6);
        const int x = w / 3, top = w / 2, trackWidth = w - 2 * (w / 3), trackHeight = h - 2 * (w / 2);
        g.setColour(track);
        g.fillRoundedRectangle((float)x, (float)top, (float)trackWidth, (float)trackHeight, corner);
        const int b = juce::roundToInt(shownLevel * trackHeight);
        g.setColour(bar);
        g.fillRoundedRectangle((float)x, (float)(h - b - w / 2), (float)trackWidth, (float)b, corner);
        return;
    }
    // The inner slider's x plus the TNSlider's x places the bar under the inner slider; for h = 22
    // the track is at y 7, 8 high, inset 11 at each end.
    const int sx = slider->getX() + horizontal->getX();
    const float corner = (float)(h / 4);
    const int x = sx + h / 2, y = h / 3, trackWidth = w - 2 * (h / 2), trackHeight = h - 2 * (h / 3);
    g.setColour(track);
    g.fillRoundedRectangle((float)x, (float)y, (float)trackWidth, (float)trackHeight, corner);
    const int length = juce::roundToInt(shownLevel * (w - 2 * (h / 3)));
    if (length > 0)
    {
        g.setColour(bar);
        g.fillRoundedRectangle((float)x, (float)y, (float)length, (float)trackHeight, corner);
    }
}
