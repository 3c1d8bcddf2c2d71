/*
 * Draws the parameter's text, read at every paint, in up to six lines within a 12-pixel inset of a
 * fixed 300 by 82 box.
 */
#include "ui/params/ParameterTextLabel.h"

ParameterTextLabel::ParameterTextLabel(int parameterIndex, ResourceArchive* archive,
                                       Parameterized::Ptr object)
    : ParameterWidget(archive, std::move(object), parameterIndex)
{
    setSize(300, 82);
}

void ParameterTextLabel::paint(juce::Graphics& g)
{
    g.drawFittedText(parameterized->getParameterText(index), getLocalBounds().reduced(12),
                     juce::Justification::left, 6, 0.7f);
}
