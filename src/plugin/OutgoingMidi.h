#pragma once

#include "plugin/vst2/AudioEffectX.h"

#include <juce_core/juce_core.h>

#include <array>
#include <utility>

// The MIDI a plug-in's blocks send back to the host, in a list sized on the host's set-up call. A block
// sends at most a list's worth; what it could not take waits, in order, and leads the next block at its
// start. A host that keeps sending far beyond what it declared fills the waiting room too: from then on
// note-offs still wait (one per channel and note, which ends the note however often it came) while other
// events are counted and let go, so that no note is left hanging.
//
// Threading: prepare on the thread that resumes the plug-in, never during a block; the rest on the
// processing thread, one block at a time, without lock or allocation.
class OutgoingMidi
{
public:
    /** Room for eventsPerBlock in one block's list and for several blocks' worth waiting. */
    void prepare(int eventsPerBlock);

    /** What earlier blocks could not send goes first, at this block's start. */
    void beginBlock();
    /** Adds a short message at its sample position in the block; longer ones are not passed on. */
    void add(const juce::uint8* data, int size, int position);
    /** The block's list for the host, or null when there is nothing to send. It stays valid until the
        next beginBlock. */
    VstEvents* takeList();

    int getListCapacity() const { return listCapacity; }
    /** The events let go since the last call because even the waiting room was full. */
    int takeDropped() { return std::exchange(dropped, 0); }

private:
    bool push(const juce::uint8* data, int size, int position);

    static constexpr int waitingBlocks = 4;
    juce::HeapBlock<VstMidiEvent> events; // a ring of what waits to be sent
    juce::HeapBlock<char> list;           // VstEvents with room for listCapacity pointers
    int listCapacity = 0, capacity = 0, first = 0, count = 0;
    std::array<juce::uint8, 16 * 128> heldBackOffs{}; // velocity + 1 of a note-off with no room; 0: none
    bool anyHeldBack = false;
    int dropped = 0;
};
