/*
 * Draws a scrolling level history. A 33 ms timer repaints while the view is shown, and paint
 * drains the controller's level and brightness rings into two circular arrays. It then draws one
 * centred bar per column, newest at the left, tinted from the accent colour by brightness.
 */
#include "ui/vis/WaveformVisualization.h"

#include "app/TonverraInterface.h"
#include "ui/toolkit/TNLookAndFeel.h"

#include <cmath>

namespace
{
// 0 ... 1; a value that is not a number counts as full.
float clampUnit(float value)
{
    return std::isnan(value) ? 1.0f : juce::jlimit(0.0f, 1.0f, value);
}
} // namespace

WaveformVisualization::WaveformVisualization(TonverraInterface& owner) : controller(owner)
{
    setOpaque(true);
    startTimer(33);
}

void WaveformVisualization::timerCallback()
{
    if (isShowing())
        repaint();
}

void WaveformVisualization::drainRings()
{
    auto* levels = controller.getLevelRing();
    auto* brightnesses = controller.getBrightnessRing();
    if (levels == nullptr || brightnesses == nullptr)
        return;
    float level = 0.0f;
    while (levels->pop(level))
    {
        float brightness = 0.0f;
        brightnesses->pop(brightness);
        levelHistory[writePosition] = clampUnit(level);
        brightnessHistory[writePosition] = clampUnit(brightness);
        writePosition = (writePosition + 1) % historySize;
    }
}

void WaveformVisualization::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xffc8c8c8));
    if (active)
        drainRings();

    const float h = (float)getHeight();
    const int columnCount = juce::jmin(getWidth(), historySize);
    for (int x = 0; x < columnCount; ++x)
    {
        // The extra "+ historySize" handles C++'s negative remainder: with writePosition 0 and x
        // 0, this gives (-1 + 1024) % 1024 = 1023.
        const int k = ((writePosition - 1 - x) % historySize + historySize) % historySize;
        // Half the bar height, so a level of 1 fills the full height. With h = 200 and level 0.5,
        // c is 50 and the bar spans y 50 to 150.
        const float c = 0.5f * h * levelHistory[k];
        if (c <= 0.0f)
            continue;
        const float b = brightnessHistory[k];
        // Brightness 0 gives brightness 0.25 and saturation 0; brightness 1 gives 0.75 and 0.5.
        g.setColour(accentColour.withBrightness(0.5f * b + 0.25f).withSaturation(0.5f * b));
        g.fillRect(juce::Rectangle<float>((float)x, 0.5f * h - c, 1.0f, 2.0f * c));
    }

    if (!active)
        g.fillAll(juce::Colour(0xff555555).withAlpha(0.5f));
}
