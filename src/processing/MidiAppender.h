#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>

// Fills MIDI buffers at a constant cost an event. juce::MidiBuffer::addEvent looks for each event's place
// from the buffer's start, so a block of n events filled that way costs n * n steps; here an event that
// comes no earlier than the buffer's last goes straight to its end. An earlier one, a system-exclusive or
// meta event, or the first one after anything else changed the buffer, takes the buffer's own way, so the
// buffer always stays in time order.
//
// Threading: the thread that fills the buffer. The appender keeps only where the buffer's last event was
// when it last added to it; nothing allocates while the buffer has room.
class MidiAppender
{
public:
    /** Room for this many short events; a buffer keeps what it was given. */
    static std::size_t bytesFor(int events);
    /** Gives buffer room for this many short events. Not on the audio thread. */
    static void reserve(juce::MidiBuffer& buffer, int events);
    /** Makes destination hold what source holds, in one copy. */
    static void copy(const juce::MidiBuffer& source, juce::MidiBuffer& destination);

    /** Adds the event at position, after the events at or before it, as juce::MidiBuffer::addEvent. */
    void add(juce::MidiBuffer& buffer, const juce::uint8* data, int numBytes, int position);
    void add(juce::MidiBuffer& buffer, const juce::MidiMessage& message, int position)
    {
        add(buffer, message.getRawData(), message.getRawDataSize(), position);
    }

private:
    bool knowsLastEvent(const juce::MidiBuffer& buffer) const;
    void findLastEvent(const juce::MidiBuffer& buffer);

    // The buffer as this appender left it: its storage, its size, and where its last event starts and
    // what position that event has, which no event of the buffer passes.
    const juce::MidiBuffer* buffer = nullptr;
    const juce::uint8* storage = nullptr;
    int size = 0;
    int lastOffset = 0;
    int lastPosition = 0;
};
