#include "ui/dialogs/AlertComponent.h"

AlertComponent::AlertComponent(const juce::String& text)
{
    setMessage(text);
}

void AlertComponent::setMessage(const juce::String& text)
{
    message = text;
    juce::AttributedString attributed;
    attributed.setJustification(juce::Justification::horizontallyCentred);
    attributed.setWordWrap(juce::AttributedString::byWord);
    attributed.append(text, juce::Font("sergoe", "Regular", 20.0f), juce::Colour(0xff555555));
    layout.createLayout(attributed, maximumTextWidth);

    setSize(juce::jmax(getWidth(), (int)(layout.getWidth() + 30.0f)),
            juce::jmax(getHeight(), (int)(layout.getHeight() + 30.0f)));
    repaint();
}

void AlertComponent::paint(juce::Graphics& g)
{
    layout.draw(g, juce::Rectangle<float>(15.0f, 15.0f, layout.getWidth(), layout.getHeight()));
}
