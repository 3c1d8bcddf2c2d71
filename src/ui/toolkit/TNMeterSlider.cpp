/*
 * Lays a stepping slider over a painted level bar. The slider fills the component. paint draws a
 * grey track, and when level exceeds 0.05 it adds a green fill whose length scales with level.
 */
#include "ui/toolkit/TNMeterSlider.h"

TNMeterSlider::TNMeterSlider(ResourceArchive* resources, juce::Slider::Listener* listener)
    : meterSlider(resources, 0.0, 100.0, 1.0), innerSlider(meterSlider.slider)
{
    addAndMakeVisible(meterSlider);
    if (listener != nullptr)
        innerSlider.addListener(listener);
    innerSlider.setRange(0.0, 100.0, 1.0);
    innerSlider.setValue(level, juce::sendNotificationAsync);
}

void TNMeterSlider::resized()
{
    meterSlider.setBounds(getLocalBounds());
}

void TNMeterSlider::paint(juce::Graphics& g)
{
    // Drawn beneath the slider, whose track area is transparent.
    const int b = innerSlider.getWidth(), c = innerSlider.getHeight(), sx = innerSlider.getX();
    // The corner radius is a quarter of the slider height in whole pixels: with c = 30 it is 7,
    // and the bar spans y 10 ... 20.
    const float corner = (float)((c / 2) / 2);
    g.setColour(juce::Colour(0xff808080));
    g.fillRoundedRectangle((float)(sx + c / 2), (float)(c / 3), (float)(b - 2 * (c / 2)),
                           (float)(c - 2 * (c / 3)), corner);
    if (level > 0.05f)
    {
        const int length = juce::roundToInt((b - 2 * (c / 3)) * level);
        g.setColour(juce::Colour(0xff55c400));
        g.fillRoundedRectangle((float)(sx + c / 2), (float)(c / 3), (float)length, (float)(c - 2 * (c / 3)),
                               corner);
    }
}
