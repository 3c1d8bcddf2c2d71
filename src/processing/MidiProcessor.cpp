/*
 * Splits each incoming MIDI event by its status byte and hands it to the note, bend and controller
 * handlers, or copies it unchanged. The default handlers rebuild the message with clamped data
 * bytes and a channel limited to 1..16. Every handler writes through addAtEvent, which appends at
 * the member position that processMidi sets before each dispatch. Messages queued on the producing
 * thread reach the processing thread through the lock-free queue and are drained into a buffer at
 * position 0.
 */
#include "processing/MidiProcessor.h"

#include "dsp/PitchHelpers.h"

namespace
{
juce::uint8 dataByte(int value)
{
    // Clamps a value to the 7-bit data range, so 200 becomes 127 and -3 becomes 0.
    return (juce::uint8)juce::jlimit(0, 127, value);
}

juce::uint8 channelStatus(int kind, int channel)
{
    // Maps channel 1..16 to the low nibble 0..15; kind 0x90 on channel 3 gives 0x92.
    return (juce::uint8)(kind | (juce::jlimit(1, 16, channel) - 1));
}
} // namespace

void MidiProcessor::addMessage(const juce::MidiMessage& message)
{
    queue.forcePush(message);
}

void MidiProcessor::queueAllNotesOff()
{
    for (int channel = 1; channel <= 16; ++channel)
        addMessage(juce::MidiMessage::controllerEvent(channel, 123, 0));
}

void MidiProcessor::takeQueuedMessages(juce::MidiBuffer& midi)
{
    // popped is a member, so each pop assigns into the same message object instead of declaring a
    // new one per message.
    while (queue.pop(popped))
        midi.addEvent(popped, 0);
}

void MidiProcessor::processMidi(juce::MidiBuffer& in, juce::MidiBuffer& out, float)
{
    for (const auto event : in)
    {
        position = event.samplePosition;
        handleMidiMessage(event.getMessage(), out);
    }
    // Resetting the position makes eventPosition answer 0 again and makes any handler called
    // outside this loop write at position 0.
    position = 0;
}

void MidiProcessor::handleMidiMessage(const juce::MidiMessage& message, juce::MidiBuffer& out)
{
    const auto* data = message.getRawData();
    const int size = message.getRawDataSize();
    const int status = size > 0 ? data[0] : 0;
    const int kind = status & 0xf0;
    // Gives channel 0 for system statuses and 1..16 otherwise, so 0x93 gives channel 4.
    const int channel = status >= 0xf0 ? 0 : (status & 0x0f) + 1;
    const int data1 = size > 1 ? data[1] : 0;
    const int data2 = size > 2 ? data[2] : 0;

    // Each handled kind needs all three bytes; a shorter message falls through to the unchanged
    // copy.
    if (kind == 0x90 && size >= 3)
        handleNote(channel, data1, data2, out); // velocity 0 is a note-off
    else if (kind == 0x80 && size >= 3)
        handleNote(channel, data1, 0, out);
    else if (kind == 0xe0 && size >= 3)
        handleBend(channel, wheelToSemitones(data2 * 128 + data1), out);
    else if (kind == 0xb0 && size >= 3)
        handleController(channel, data1, data2, out);
    else
        addAtEvent(out, data, size);
}

void MidiProcessor::handleNote(int channel, int note, int velocity, juce::MidiBuffer& out)
{
    // The note-off carries velocity 0, so an incoming note-off loses its release velocity.
    if (velocity > 0)
        addAtEvent(out, juce::MidiMessage(channelStatus(0x90, channel), dataByte(note), dataByte(velocity)));
    else
        addAtEvent(out, juce::MidiMessage(channelStatus(0x80, channel), dataByte(note), 0));
}

void MidiProcessor::handleBend(int channel, double semitones, juce::MidiBuffer& out)
{
    const int wheel = bendToWheel(semitones / 12.0);
    // Splits the 14-bit value into its low and high 7 bits; 8192 gives 0x00 then 0x40.
    addAtEvent(out, juce::MidiMessage(channelStatus(0xe0, channel), wheel & 0x7f, (wheel >> 7) & 0x7f));
}

void MidiProcessor::handleController(int channel, int controller, int value, juce::MidiBuffer& out)
{
    addAtEvent(out, juce::MidiMessage(channelStatus(0xb0, channel), dataByte(controller), dataByte(value)));
}

int MidiProcessor::bendToWheel(double x)
{
    return bendToPitchWheel(x);
}

double MidiProcessor::wheelToSemitones(int wheel)
{
    return pitchWheelToBend(wheel) * 12.0;
}
