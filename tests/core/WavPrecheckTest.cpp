/*
 * Builds WAV files byte by byte, and with the framework's own writer, to check that
 * wavHeaderIsSafe refuses extensible headers with more than 128 channels and iXML or axml chunks
 * the cases mark as unparseable, and accepts the rest, even bytes that are no WAV. The helpers
 * assemble little-endian RIFF chunks, and each check also needs the stream back at its start.
 */
#include "core/WavPrecheck.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <string>

namespace
{
// Writes value as four little-endian bytes, the order of every RIFF size and field, on either kind
// of host.
void appendInt(juce::MemoryBlock& block, juce::uint32 value)
{
    const auto le = juce::ByteOrder::swapIfBigEndian(value);
    block.append(&le, 4);
}

// Appends a RIFF chunk as type, body size, body, and a zero pad byte when the size is odd; the
// size field keeps the unpadded count, so a 25-byte body takes 4 + 4 + 25 + 1 = 34 bytes.
void appendChunk(juce::MemoryBlock& block, const char* type, const juce::MemoryBlock& body)
{
    block.append(type, 4);
    appendInt(block, (juce::uint32)body.getSize());
    block.append(body.getData(), body.getSize());
    if (body.getSize() % 2 != 0)
        block.append("", 1);
}

juce::MemoryBlock text(const std::string& s)
{
    return juce::MemoryBlock(s.data(), s.size());
}

// A 16-bit PCM file with the given format tag and channel count (WAVE_FORMAT_EXTENSIBLE gets mask and
// sub-format) and further chunks after the sound data.
juce::MemoryBlock wav(juce::uint16 tag, juce::uint16 channels, juce::uint32 mask,
                      const std::vector<std::pair<const char*, juce::MemoryBlock>>& trailing = {})
{
    juce::MemoryOutputStream fmt;
    fmt.writeShort((short)tag);
    fmt.writeShort((short)channels);
    fmt.writeInt(44100);
    fmt.writeInt((int)(44100u * channels * 2u)); // wraps as the 32-bit field would for huge counts
    fmt.writeShort((short)(channels * 2));
    fmt.writeShort(16);
    if (tag == 0xfffe)
    {
        // The extension's own size is 22: 2 bytes of valid bits, 4 of channel mask and 16 of
        // sub-format, which follow in that order.
        fmt.writeShort(22);
        fmt.writeShort(16);
        fmt.writeInt((int)mask);
        const unsigned char pcm[] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71};
        fmt.write(pcm, sizeof(pcm));
    }

    juce::MemoryBlock body("WAVE", 4);
    appendChunk(body, "fmt ", fmt.getMemoryBlock());
    // Zeroed sound data of channels * 8 bytes, four 16-bit frames; the size is always even, so no
    // pad is added.
    appendChunk(body, "data", juce::MemoryBlock((size_t)channels * 8, true));
    for (const auto& [type, content] : trailing)
        appendChunk(body, type, content);

    // The RIFF size counts everything after its own field: the WAVE tag and all chunks.
    juce::MemoryBlock file("RIFF", 4);
    appendInt(file, (juce::uint32)body.getSize());
    file.append(body.getData(), body.getSize());
    return file;
}

juce::MemoryBlock writtenByTheFramework(int channels)
{
    juce::AudioBuffer<float> audio(channels, 32);
    audio.clear();
    juce::MemoryBlock block;
    std::unique_ptr<juce::AudioFormatWriter> writer(juce::WavAudioFormat().createWriterFor(
        new juce::MemoryOutputStream(block, false), 44100.0, (unsigned)channels, 24, {}, 0));
    writer->writeFromAudioSampleBuffer(audio, 0, 32);
    // Resetting the writer before returning lets it finish writing into block.
    writer.reset();
    return block;
}
} // namespace

TEST(WavPrecheck, RefusesOnlyChannelCountsBeyondTheChannelSetAndXmlChunksThatNeverParse)
{
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        // Whether wavHeaderIsSafe should accept the bytes; the extensible cases at 128 and 129
        // channels mark the boundary, and 0x8001 has its top bit set, so as a signed 16-bit field
        // it is negative.
        bool safe;
    } cases[] = {
        {"framework mono", writtenByTheFramework(1), true},
        {"framework stereo (extensible)", writtenByTheFramework(2), true},
        {"framework 5.1", writtenByTheFramework(6), true},
        {"plain PCM, 200 channels", wav(1, 200, 0), true}, // takes no channel layout from its header
        {"extensible, 128 channels", wav(0xfffe, 128, 3), true},
        {"extensible, 129 channels", wav(0xfffe, 129, 0x3ffff), false},
        {"extensible, 200 channels", wav(0xfffe, 200, 3), false},
        {"extensible, negative count", wav(0xfffe, 0x8001, 0), false},
        {"iXML", wav(1, 1, 0, {{"iXML", text("<BWFXML><A>1</A></BWFXML>")}}), true},
        {"iXML with an instruction", wav(1, 1, 0, {{"iXML", text("<r><?p?>text</r>")}}), false},
        {"axml with an instruction", wav(1, 1, 0, {{"LIST", text("INFO")}, {"axml", text("<r><?p?>t</r>")}}),
         false},
        {"iXML ending in an open reference", wav(1, 1, 0, {{"iXML", text("<r>&#x")}}), false},
        {"iXML that is no UTF-8", wav(1, 1, 0, {{"iXML", text("<r>\xff\xff\xff\xff\xff</r>")}}), false},
        {"no WAV", text("OggS and so on"), true},
        {"empty", juce::MemoryBlock(), true},
    };
    for (const auto& c : cases)
    {
        // The stream reads the case's bytes in place, without a copy; the cases array outlives it.
        juce::MemoryInputStream stream(c.bytes, false);
        EXPECT_EQ(wavHeaderIsSafe(stream), c.safe) << c.name;
        EXPECT_EQ(stream.getPosition(), 0) << c.name; // the reader starts where the check did
    }
}
