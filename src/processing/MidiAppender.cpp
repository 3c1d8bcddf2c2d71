#include "processing/MidiAppender.h"

#include <algorithm>
#include <cstring>

namespace
{
// The buffer's layout of an event: its position, its size, then its bytes.
constexpr int headerBytes = (int)(sizeof(juce::int32) + sizeof(juce::uint16));
// A short message, its position and its size, and some to spare.
constexpr int bytesPerEvent = 16;

// The length of a channel or system message that is not system exclusive or meta; 0 for others.
int shortLength(const juce::uint8* data, int numBytes)
{
    if (numBytes <= 0 || data[0] < 0x80 || data[0] == 0xf0 || data[0] == 0xf7 || data[0] == 0xff)
        return 0;
    return std::min(numBytes, juce::MidiMessage::getMessageLengthFromFirstByte(data[0]));
}
} // namespace

std::size_t MidiAppender::bytesFor(int events)
{
    return (std::size_t)std::max(0, events) * bytesPerEvent;
}

void MidiAppender::reserve(juce::MidiBuffer& buffer, int events)
{
    buffer.ensureSize(bytesFor(events));
}

void MidiAppender::copy(const juce::MidiBuffer& source, juce::MidiBuffer& destination)
{
    if (&source == &destination)
        return;
    destination.data.clearQuick();
    destination.data.addArray(source.data);
}

bool MidiAppender::knowsLastEvent(const juce::MidiBuffer& target) const
{
    const auto& bytes = target.data;
    if (&target != buffer || bytes.begin() != storage || bytes.size() != size ||
        lastOffset + headerBytes > size)
        return false;
    // Whatever changed the buffer since would have to leave an event of the same size and position
    // ending exactly where it ends.
    const auto* last = bytes.begin() + lastOffset;
    return juce::readUnaligned<juce::int32>(last) == lastPosition &&
           lastOffset + headerBytes + juce::readUnaligned<juce::uint16>(last + sizeof(juce::int32)) == size;
}

void MidiAppender::findLastEvent(const juce::MidiBuffer& target)
{
    const auto* begin = target.data.begin();
    const auto* end = target.data.end();
    const auto* last = begin;
    for (auto* event = begin; event < end;
         event += headerBytes + juce::readUnaligned<juce::uint16>(event + sizeof(juce::int32)))
        last = event;
    lastOffset = (int)(last - begin);
    lastPosition = juce::readUnaligned<juce::int32>(last);
}

void MidiAppender::add(juce::MidiBuffer& target, const juce::uint8* data, int numBytes, int position)
{
    auto& bytes = target.data;
    const bool empty = bytes.isEmpty();
    if (!empty && !knowsLastEvent(target))
        findLastEvent(target);

    const bool last = empty || position >= lastPosition;
    const int length = shortLength(data, numBytes);
    if (length > 0 && last)
    {
        const int at = bytes.size();
        bytes.resize(at + headerBytes + length);
        auto* event = bytes.begin() + at;
        juce::writeUnaligned<juce::int32>(event, position);
        juce::writeUnaligned<juce::uint16>(event + sizeof(juce::int32), (juce::uint16)length);
        std::memcpy(event + headerBytes, data, (std::size_t)length);
        lastOffset = at;
        lastPosition = position;
    }
    else
    {
        const int before = bytes.size();
        target.addEvent(data, numBytes, position);
        const int added = bytes.size() - before;
        // The buffer puts it after every event at or before its position.
        if (added > 0 && last)
        {
            lastOffset = before;
            lastPosition = position;
        }
        else if (added > 0)
        {
            lastOffset += added;
        }
    }
    buffer = &target;
    storage = bytes.begin();
    size = bytes.size();
}
