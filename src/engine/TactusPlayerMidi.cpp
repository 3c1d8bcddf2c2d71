#include "engine/TactusPlayer.h"

#include <cmath>

void TactusPlayer::processMidi(juce::MidiBuffer& in, juce::MidiBuffer& out, float blockMs)
{
    // One shift for the whole pass, and its change in the same place as the end of the notes played under
    // the old one: a note at the change's sample or later sounds, none shifted anew comes before the end.
    const int shift = pitchShift.load();
    if (shift != shiftInEffect)
    {
        shiftInEffect = shift;
        for (int channel = 1; channel <= 16; ++channel)
            addAtEvent(out, juce::MidiMessage::controllerEvent(channel, 123, 0));
    }
    MidiProcessor::processMidi(in, out, blockMs);
}

void TactusPlayer::handleMidiMessage(const juce::MidiMessage& message, juce::MidiBuffer& out)
{
    juce::MidiMessage copy(message);

    if (copy.isNoteOn())
    {
        const int curve = velocityCurve.load();
        float x = (float)copy.getVelocity() / 127.0f;
        if (curve >= 1)
            x = std::sqrt(x);
        if (curve >= 2)
            x = std::sqrt(x);
        if (curve <= -1)
            x = x * x;
        if (curve <= -2)
            x = x * x;
        const int velocity = juce::jlimit(0, 127, (int)std::nearbyint(x * 127.0f));
        copy.setVelocity((float)velocity / 127.0f);
    }

    const bool noteOff = copy.isNoteOff(true);
    if (copy.isNoteOn() || noteOff)
        copy.setNoteNumber(((copy.getNoteNumber() + shiftInEffect) % 128 + 128) % 128);

    const int sustain = sustainKind.load();
    if (noteOff && (sustain == 1 || sustain == 2) && sustainDown)
    {
        heldAppender.add(heldNoteOffs, copy, 0); // leaves at the pedal's release, wherever that falls
        return;
    }
    if (copy.isNoteOn() && sustain == 2 && sustainDown)
        return;
    if (copy.isController() && handleSustainPedal(copy.getControllerNumber(), copy.getControllerValue(), out))
        return;
    addAtEvent(out, copy);
}

bool TactusPlayer::handleSustainPedal(int controller, int value, juce::MidiBuffer& out)
{
    if (controller != 64)
        return false;

    const bool down = value >= 32;
    if (down == sustainDown)
        return true;

    sustainDown = down;
    if (!down)
    {
        const int sustain = sustainKind.load();
        if (sustain == 2 || sustain == 3)
            addAtEvent(out, juce::MidiMessage::controllerEvent(1, 123, 0));
        if (sustain == 2)
            releaseHeldChannels(out);
        if (sustain == 1)
            for (const auto metadata : heldNoteOffs)
                addAtEvent(out, metadata.data, metadata.numBytes);
    }
    heldNoteOffs.clear();
    return true;
}

void TactusPlayer::releaseHeldChannels(juce::MidiBuffer& out)
{
    // All-notes-off on channel 1 alone would leave notes sounding on the other channels when every
    // string has its own channel: end each other channel that has held note-offs too.
    bool channelDone[17] = {};
    channelDone[1] = true;
    for (const auto metadata : heldNoteOffs)
    {
        const int channel = (metadata.data[0] & 0x0f) + 1;
        if (!channelDone[channel])
        {
            channelDone[channel] = true;
            addAtEvent(out, juce::MidiMessage::controllerEvent(channel, 123, 0));
        }
    }
}

bool TactusPlayer::isSustainHolding() const
{
    const int sustain = sustainKind.load();
    return (sustain == 1 || sustain == 2) && sustainDown;
}

bool TactusPlayer::isSustainSwitching() const
{
    return sustainKind.load() == 2 && sustainDown;
}

void TactusPlayer::addOutputNoteOffs(juce::MidiBuffer& out) const
{
    for (int channel = 1; channel <= 16; ++channel)
        for (int note = 0; note < 128; ++note)
            if (outputKeys.isNoteOn(channel, note))
                out.addEvent(juce::MidiMessage::noteOff(channel, note, (juce::uint8)0), 0);
}
