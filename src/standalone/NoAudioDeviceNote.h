#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The line of the audio device settings that says that no audio device was found for the chosen device
// type, and what to do about it. Its text wraps to the width it is given; heightFor tells how high its
// lines are at a width, so the section that places it shows every word.
//
// Threading: message thread only.
class NoAudioDeviceNote : public juce::Component
{
public:
    explicit NoAudioDeviceNote(const juce::String& deviceTypeName);

    /** What the note says when the type of this name finds no device. */
    static juce::String textFor(const juce::String& deviceTypeName);

    const juce::String& getText() const { return text; }
    void setTextColour(juce::Colour colour);
    /** The height of the note's lines at this width. */
    int heightFor(int width) const;

    void paint(juce::Graphics& g) override;

private:
    juce::TextLayout layoutAt(int width) const;

    const juce::String text;
    juce::Colour colour{0xff555555};
};
