#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The content of an alert: a block of centred, word-wrapped text. A new text only ever makes the
// component larger, so a progress text that shortens does not make its box jump. A quoted symbol stays
// on the line of the word before it ("near '='"), which names what it quotes. A progress text that names
// one file after another can be kept to one line of a fixed width instead, so that its box stays still.
//
// Threading: message thread only.
class AlertComponent : public juce::Component
{
public:
    explicit AlertComponent(const juce::String& message);

    void setMessage(const juce::String& text);
    /** From now on every text is shown on one line of this width, cut short with an ellipsis where longer,
        and the component keeps its size. */
    void keepOneLine(int width);
    const juce::String& getMessage() const { return message; }
    const juce::TextLayout& getLayout() const { return layout; }

    void paint(juce::Graphics& g) override;

    static constexpr float maximumTextWidth = 470.0f;

private:
    juce::String message;
    juce::TextLayout layout;
    int oneLineWidth = 0; // 0: the text wraps and the component grows
};
