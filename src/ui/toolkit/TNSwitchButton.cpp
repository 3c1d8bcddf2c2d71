/*
 * Draws a toggle button as a lit or dark indicator circle followed by a white caption, over the
 * look and feel's button background, and a click flips the toggle state. The indicator and caption
 * areas scale with the button's height, and getWidthForHeight sums the same proportions to size
 * the button.
 */
#include "ui/toolkit/TNSwitchButton.h"

#include "ui/toolkit/TNLookAndFeel.h"

#include <cmath>

TNSwitchButton::TNSwitchButton(const juce::String& caption, const juce::String& tooltip)
    : juce::TextButton(caption)
{
    setTooltip(tooltip);
    setClickingTogglesState(true);
}

juce::Rectangle<float> TNSwitchButton::getIndicatorArea() const
{
    const float h = (float)getHeight(), size = 0.42f * h;
    // The indicator is a square of 0.42 of the height, 0.3 of the height from the left and centred
    // vertically: at height 30 it is 12.6 across, starting at x 9.
    return {0.3f * h, (h - size) / 2.0f, size, size};
}

juce::Rectangle<int> TNSwitchButton::getCaptionArea() const
{
    const int h = getHeight();
    const int left = (int)std::ceil(getIndicatorArea().getRight() + 0.2f * (float)h);
    return {left, 0, getWidth() - left - juce::roundToInt(0.3f * (float)h), h};
}

int TNSwitchButton::getWidthForHeight(int height) const
{
    // getLookAndFeel and getTextButtonFont are not const, hence the casts.
    auto& lookAndFeel = const_cast<TNSwitchButton*>(this)->getLookAndFeel();
    const float caption = lookAndFeel.getTextButtonFont(*const_cast<TNSwitchButton*>(this), height)
                              .getStringWidthFloat(getButtonText());
    // Indicator, the gap beside it, the caption and the room at the right end.
    return (int)std::ceil((0.3f + 0.42f + 0.2f + 0.3f) * (float)height + caption) + 2;
}

void TNSwitchButton::paintButton(juce::Graphics& g, bool mouseOver, bool buttonDown)
{
    auto& lookAndFeel = getLookAndFeel();
    lookAndFeel.drawButtonBackground(g, *this, findColour(juce::TextButton::buttonColourId), mouseOver,
                                     buttonDown);

    const bool on = getToggleState();
    const auto indicator = getIndicatorArea();
    g.setColour(on ? juce::Colour(0xff8ef08e) : juce::Colour(0xff2a2a2a));
    g.fillEllipse(indicator);
    g.setColour(on ? juce::Colours::white.withAlpha(0.9f) : juce::Colour(0xff8a8a8a));
    g.drawEllipse(indicator, 1.0f);

    g.setFont(lookAndFeel.getTextButtonFont(*this, getHeight()));
    g.setColour(juce::Colours::white);
    g.drawText(getButtonText(), getCaptionArea(), juce::Justification::centredLeft, false);
}
