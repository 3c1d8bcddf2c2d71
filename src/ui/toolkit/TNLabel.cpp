#include "ui/toolkit/TNLabel.h"

#include <cmath>

int widthOfWholeText(juce::Label& label)
{
    const auto font = label.getLookAndFeel().getLabelFont(label);
    return (int)std::ceil(font.getStringWidthFloat(label.getText())) +
           label.getBorderSize().getLeftAndRight();
}

juce::String TNLabel::getShownHint()
{
    const auto given = getTooltip();
    // A label not laid out yet shows nothing that could be cut.
    if (getWidth() <= 0 || getText().isEmpty() || showsWholeText())
        return given;
    return getText() + (given.isNotEmpty() ? juce::String(juce::CharPointer_UTF8(" \xe2\x80\x94 ")) + given
                                           : juce::String());
}

float TNLabel::getRoom() const
{
    const auto border = getBorderSize();
    float room = (float)(getWidth() - border.getLeftAndRight());
    // A label that may squeeze its text fits that much more (the look and feel draws it so).
    const float squeeze = getMinimumHorizontalScale();
    if (squeeze > 0.0f && squeeze < 1.0f)
        room /= squeeze;
    // As the framework draws a line of text: a glyph goes when it ends more than a pixel late.
    return room + 1.0f;
}

TNLabel::Lines TNLabel::getLines()
{
    const auto text = getText();
    const auto font = getLookAndFeel().getLabelFont(*this);
    const float room = getRoom();
    if (oneLineHeight <= 0 || font.getStringWidthFloat(text) <= room)
        return {juce::StringArray(text), font};

    // Broken at the space that leaves the longer line shortest.
    const auto twoLineFont = font.withHeight((float)getHeight() / 2.0f);
    Lines best{juce::StringArray(text), font};
    float bestWidth = 0.0f;
    for (int space = text.indexOfChar(' '); space > 0; space = text.indexOfChar(space + 1, ' '))
    {
        const auto first = text.substring(0, space).trimEnd(), second = text.substring(space + 1).trimStart();
        const float width =
            juce::jmax(twoLineFont.getStringWidthFloat(first), twoLineFont.getStringWidthFloat(second));
        if (best.lines.size() == 1 || width < bestWidth)
        {
            best = {juce::StringArray(first, second), twoLineFont};
            bestWidth = width;
        }
    }
    return best;
}

bool TNLabel::showsWholeText()
{
    const auto shown = getLines();
    const float room = getRoom();
    for (const auto& line : shown.lines)
        if (shown.font.getStringWidthFloat(line) > room)
            return false;
    return true;
}
