/*
 * Routes key presses to the controller as test notes, while the keys show the player's output
 * state. heldNote is the one note this component has started: a drag stops it before playing the
 * new key, and mouse-up or leaving the component stops it. Each key handler returns false, which
 * keeps the framework's own note playing out.
 */
#include "ui/vis/TNMidiKeyboardComponent.h"

#include "app/TonverraInterface.h"
#include "dsp/PitchHelpers.h"
#include "engine/TactusPlayer.h"
#include "ui/toolkit/TNLookAndFeel.h"

namespace
{
constexpr juce::uint8 testVelocity = 63;

// The output keyboard state, or a silent one while the controller has no player.
juce::MidiKeyboardState& outputKeysOf(TonverraInterface& controller)
{
    // A function-local static, so the reference the base class keeps stays valid; the player is
    // looked up only once, at construction.
    static juce::MidiKeyboardState silent;
    auto* player = controller.getPlayer();
    return player != nullptr ? player->getKeyboardState(true) : silent;
}
} // namespace

TNMidiKeyboardComponent::TNMidiKeyboardComponent(TonverraInterface& owner)
    : juce::MidiKeyboardComponent(outputKeysOf(owner), juce::MidiKeyboardComponent::horizontalKeyboard),
      controller(owner)
{
    // Computer keys are unmapped, so typing plays no notes.
    clearKeyMappings();
    setOctaveForMiddleC(middleCOctave);
    setColour(keyDownOverlayColourId, accentColour.withBrightness(0.7f));
    setColour(mouseOverKeyOverlayColourId, accentColour.withAlpha(0.5f));
}

bool TNMidiKeyboardComponent::mouseDownOnKey(int note, const juce::MouseEvent&)
{
    if (note != heldNote)
    {
        heldNote = note;
        controller.playNote((juce::uint8)note, testVelocity);
    }
    return false;
}

bool TNMidiKeyboardComponent::mouseDraggedToKey(int note, const juce::MouseEvent&)
{
    if (note != heldNote)
    {
        if (heldNote >= 0)
            controller.playNote((juce::uint8)heldNote, 0);
        heldNote = note;
        controller.playNote((juce::uint8)note, testVelocity);
    }
    return false;
}

void TNMidiKeyboardComponent::mouseUpOnKey(int note, const juce::MouseEvent&)
{
    heldNote = -1;
    controller.playNote((juce::uint8)note, 0);
}

void TNMidiKeyboardComponent::mouseExit(const juce::MouseEvent& e)
{
    juce::MidiKeyboardComponent::mouseExit(e);
    if (heldNote != -1)
    {
        controller.playNote((juce::uint8)heldNote, 0);
        heldNote = -1;
    }
}
