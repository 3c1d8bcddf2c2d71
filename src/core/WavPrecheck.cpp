/*
 * Walks a WAV stream's RIFF or RF64 chunk list the way the framework's reader would, returning
 * false at the first extensible format chunk with more than 128 channels or the first XML chunk
 * that isSafeToParseAsXml refuses. wavHeaderIsSafe wraps the walk so the caller's stream position
 * is the same afterwards, whatever the outcome.
 */
#include "core/WavPrecheck.h"

#include "core/OutsideXml.h"

namespace
{
// Packs a four-letter chunk ID into the int that a little-endian readInt of those four bytes
// returns.
int chunkName(const char (&name)[5])
{
    return (int)juce::ByteOrder::littleEndianInt(name);
}

constexpr unsigned maxExtensibleChannels = 128;

// The walk of the framework's reader: "RIFF" with its length or "RF64" with a "ds64" chunk, then "WAVE",
// then chunks until the end that header gives. Every format chunk and XML chunk on the way is looked at.
bool chunksAreSafe(juce::InputStream& in)
{
    juce::uint64 end = 0;
    juce::int64 rf64DataLength = 0;
    const int first = in.readInt();
    const bool rf64 = first == chunkName("RF64");
    // RF64 keeps its real sizes in ds64, so the 32-bit length is skipped and end stays 0 until
    // ds64 sets it.
    if (rf64)
        in.skipNextBytes(4);
    else if (first == chunkName("RIFF"))
    {
        const auto length = (juce::uint64)(juce::uint32)in.readInt();
        end = length + (juce::uint64)in.getPosition();
    }
    else
        return true;

    const auto riffStart = in.getPosition();
    if (in.readInt() != chunkName("WAVE"))
        return true;
    // Without a ds64 right after WAVE, end stays 0 and no chunk is walked.
    if (rf64 && in.readInt() == chunkName("ds64"))
    {
        const auto length = (juce::uint32)in.readInt();
        if (length < 28)
            return true;
        const auto chunkEnd = in.getPosition() + length + (length & 1);
        // The ds64 RIFF size counts from just after the size field, the same place riffStart
        // records.
        end = (juce::uint64)in.readInt64() + (juce::uint64)riffStart;
        rf64DataLength = in.readInt64();
        in.setPosition(chunkEnd);
    }

    // The position test ends the walk at the header's end; isExhausted ends it at a truncated
    // file.
    while ((juce::uint64)in.getPosition() < end && !in.isExhausted())
    {
        const int type = in.readInt();
        const auto length = (juce::uint32)in.readInt();
        // Odd lengths carry one pad byte, so a chunk of length 29 ends 30 bytes on.
        auto chunkEnd = in.getPosition() + length + (length & 1);
        if (type == chunkName("fmt "))
        {
            const auto format = (juce::uint16)in.readShort();
            const auto channels = (juce::uint16)in.readShort();
            if (format == 0xfffe && channels > maxExtensibleChannels)
                return false;
        }
        else if (type == chunkName("data") && rf64 && rf64DataLength > 0)
            chunkEnd = in.getPosition() + rf64DataLength + (rf64DataLength & 1);
        else if (type == chunkName("axml") || type == chunkName("iXML"))
        {
            juce::MemoryBlock text;
            in.readIntoMemoryBlock(text, (ssize_t)length);
            if (!isSafeToParseAsXml(text.toString()))
                return false;
        }
        // Jumps to the chunk's end whatever was read of it, so the next chunk header is read from
        // the right place.
        in.setPosition(chunkEnd);
    }
    return true;
}
} // namespace

bool wavHeaderIsSafe(juce::InputStream& stream)
{
    const auto start = stream.getPosition();
    const bool safe = chunksAreSafe(stream);
    stream.setPosition(start);
    return safe;
}
