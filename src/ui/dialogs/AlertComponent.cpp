#include "ui/dialogs/AlertComponent.h"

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
} // namespace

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
    attributed.append(bindQuotedSymbols(text), juce::Font("sergoe", "Regular", 20.0f),
                      juce::Colour(0xff555555));
    layout.createLayout(attributed, maximumTextWidth);

    setSize(juce::jmax(getWidth(), (int)(layout.getWidth() + 30.0f)),
            juce::jmax(getHeight(), (int)(layout.getHeight() + 30.0f)));
    repaint();
}

void AlertComponent::paint(juce::Graphics& g)
{
    layout.draw(g, juce::Rectangle<float>(15.0f, 15.0f, layout.getWidth(), layout.getHeight()));
}
