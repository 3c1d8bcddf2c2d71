#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Flashes a short text over its parent: shown by showMessage(), hidden 500 ms after the last one.
//
// Threading: message thread only.
class MessageOverlay : public juce::Component, private juce::Timer
{
public:
    MessageOverlay();

    void showMessage(const juce::String& text);
    const juce::String& getMessageText() const { return messageText; }
    /** The band the text is drawn in. */
    juce::Rectangle<int> getTextBand() const;

    void paint(juce::Graphics& g) override;
    void parentHierarchyChanged() override;

    static constexpr int showMilliseconds = 500;

private:
    void timerCallback() override;

    juce::String messageText;
    juce::Font messageFont;
    juce::uint32 hideTime = 0;
};
