#include "ui/dialogs/AlertComponent.h"

#include <cmath>

namespace
{
// The text with a no-break space in place of the space before each quoted symbol: a run without blanks
// in single or double quotes, as a script's error names the symbol it stumbled on.
juce::String bindQuotedSymbols(const juce::String& text)
{
    const juce::juce_wchar noBreakSpace = 0x00a0;
    juce::String bound;
    const int length = text.length();
    for (int i = 0; i < length; ++i)
    {
        const auto c = text[i];
        if (c == ' ' && i + 1 < length && (text[i + 1] == '\'' || text[i + 1] == '"'))
        {
            const int close = text.indexOfChar(i + 2, text[i + 1]);
            const auto symbol = close > i + 2 ? text.substring(i + 2, close) : juce::String();
            if (symbol.isNotEmpty() && !symbol.containsAnyOf(" \t\n") && i > 0 && text[i - 1] != ' ')
            {
                bound << juce::String::charToString(noBreakSpace);
                continue;
            }
        }
        bound << juce::String::charToString(c);
    }
    return bound;
}

// The text, or as much of its start as fits with an ellipsis after it.
juce::String cutToWidth(const juce::String& text, const juce::Font& font, float width)
{
    if (font.getStringWidthFloat(text) <= width)
        return text;
    const juce::String ellipsis = juce::String::charToString(0x2026);
    for (int length = text.length() - 1; length > 0; --length)
    {
        const auto cut = text.substring(0, length).trimEnd() + ellipsis;
        if (font.getStringWidthFloat(cut) <= width)
            return cut;
    }
    return ellipsis;
}
} // namespace

AlertComponent::AlertComponent(const juce::String& text)
{
    setMessage(text);
}

void AlertComponent::setMessage(const juce::String& text)
{
    message = text;
    const juce::Font font("sergoe", "Regular", 20.0f);
    juce::AttributedString attributed;
    attributed.setJustification(juce::Justification::horizontallyCentred);
    attributed.setWordWrap(oneLineWidth > 0 ? juce::AttributedString::none : juce::AttributedString::byWord);
    if (oneLineWidth > 0)
    {
        attributed.append(cutToWidth(text, font, (float)oneLineWidth), font, juce::Colour(0xff555555));
        layout.createLayout(attributed, (float)oneLineWidth);
        setSize(oneLineWidth + 30, (int)std::ceil(font.getHeight()) + 30);
    }
    else
    {
        attributed.append(bindQuotedSymbols(text), font, juce::Colour(0xff555555));
        layout.createLayout(attributed, maximumTextWidth);
        setSize(juce::jmax(getWidth(), (int)(layout.getWidth() + 30.0f)),
                juce::jmax(getHeight(), (int)(layout.getHeight() + 30.0f)));
    }
    repaint();
}

void AlertComponent::keepOneLine(int width)
{
    oneLineWidth = width;
    setMessage(message);
}

void AlertComponent::paint(juce::Graphics& g)
{
    // Centred in the component, which may be wider than the text.
    layout.draw(g, juce::Rectangle<float>(15.0f, 15.0f, (float)getWidth() - 30.0f, layout.getHeight()));
}
