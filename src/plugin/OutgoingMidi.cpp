/*
 * Keeps the outgoing MIDI in a ring sized from the host's declared events per block. add pushes
 * events into the ring, and takeList hands the oldest list's worth to the host and advances the
 * ring. beginBlock moves what stayed behind to the start of the new block, then pushes any
 * held-back note-offs. prepare must come first, because it allocates the ring and the list.
 */
#include "plugin/OutgoingMidi.h"

#include <cstring>

void OutgoingMidi::prepare(int eventsPerBlock)
{
    listCapacity = juce::jmax(1, eventsPerBlock);
    // The ring holds four blocks' worth: 256 events per block gives a ring of 1024.
    capacity = listCapacity * waitingBlocks;
    events.calloc((size_t)capacity);
    list.calloc(sizeof(VstEvents) + (size_t)listCapacity * sizeof(VstEvent*));
    first = count = dropped = 0;
    heldBackOffs.fill(0);
    anyHeldBack = false;
}

void OutgoingMidi::beginBlock()
{
    // Events left over from earlier blocks keep their old positions; zeroing them makes them lead
    // this block.
    for (int i = 0; i < count; ++i)
        events[(first + i) % capacity].deltaFrames = 0;
    if (!anyHeldBack)
        return;
    anyHeldBack = false;
    for (int key = 0; key < (int)heldBackOffs.size(); ++key)
        if (heldBackOffs[(size_t)key] > 0)
        {
            // The key packs channel and note as channel*128+note: key 300 gives status 0x82, note
            // 44, and the stored velocity minus one.
            const juce::uint8 off[3] = {(juce::uint8)(0x80 | (key >> 7)), (juce::uint8)(key & 127),
                                        (juce::uint8)(heldBackOffs[(size_t)key] - 1)};
            if (!push(off, 3, 0))
            {
                anyHeldBack = true; // still no room: they wait another block
                return;
            }
            heldBackOffs[(size_t)key] = 0;
        }
}

void OutgoingMidi::add(const juce::uint8* data, int size, int position)
{
    if (size < 1 || size > 3 || push(data, size, position))
        return;
    const int status = data[0] & 0xf0;
    if (size == 3 && (status == 0x80 || (status == 0x90 && data[2] == 0)))
    {
        // A note-on with velocity 0 counts as a note-off and is stored as 1, so it is re-sent with
        // velocity 0.
        heldBackOffs[(size_t)(((data[0] & 0x0f) << 7) | (data[1] & 127))] =
            (juce::uint8)(status == 0x80 ? (data[2] & 127) + 1 : 1);
        anyHeldBack = true;
        return;
    }
    ++dropped;
}

bool OutgoingMidi::push(const juce::uint8* data, int size, int position)
{
    if (count == capacity)
        return false;
    auto& event = events[(first + count++) % capacity];
    std::memset(&event, 0, sizeof(event));
    event.type = kVstMidiType;
    event.byteSize = (VstInt32)sizeof(VstMidiEvent);
    event.deltaFrames = juce::jmax(0, position);
    std::memcpy(event.midiData, data, (size_t)size);
    return true;
}

VstEvents* OutgoingMidi::takeList()
{
    if (count == 0 || list == nullptr)
        return nullptr;
    auto* header = reinterpret_cast<VstEvents*>(list.get());
    // Anything beyond one list stays in the ring, and the next beginBlock zeroes its position.
    const int sending = juce::jmin(count, listCapacity);
    header->numEvents = sending;
    header->reserved = 0;
    for (int i = 0; i < sending; ++i)
        header->events[i] = reinterpret_cast<VstEvent*>(&events[(first + i) % capacity]);
    first = (first + sending) % capacity;
    count -= sending;
    return header;
}
