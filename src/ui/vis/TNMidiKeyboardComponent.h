#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

class TonverraInterface;

// An on-screen keyboard over the player's output keyboard state: its keys light when notes leave the
// player, and a click plays a test note through the controller (never through the framework keyboard's
// own note playing), so a clicked key lights only once its note has passed through the player.
//
// Threading: message thread only.
class TNMidiKeyboardComponent : public juce::MidiKeyboardComponent
{
public:
    explicit TNMidiKeyboardComponent(TonverraInterface& controller);

    void mouseExit(const juce::MouseEvent& e) override;
    bool mouseDownOnKey(int midiNoteNumber, const juce::MouseEvent& e) override;
    bool mouseDraggedToKey(int midiNoteNumber, const juce::MouseEvent& e) override;
    void mouseUpOnKey(int midiNoteNumber, const juce::MouseEvent& e) override;

    int getHeldNote() const { return heldNote; }

private:
    TonverraInterface& controller;
    int heldNote = -1;
};
