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

bool TNLabel::showsWholeText()
{
    const auto border = getBorderSize();
    float room = (float)(getWidth() - border.getLeftAndRight());
    // A label that may squeeze its text fits that much more (the look and feel draws it so).
    const float squeeze = getMinimumHorizontalScale();
    if (squeeze > 0.0f && squeeze < 1.0f)
        room /= squeeze;
    // As the framework draws a line of text: a glyph goes when it ends more than a pixel late.
    return getLookAndFeel().getLabelFont(*this).getStringWidthFloat(getText()) <= room + 1.0f;
}
