#pragma once

#include <juce_core/juce_core.h>

#include <cstring>

// Little-endian numbers, zero-terminated UTF-8 texts and raw blocks of the song file. Reads past the end
// give 0 and empty texts; writes remember whether every write succeeded.

struct SongFileInput
{
    explicit SongFileInput(juce::InputStream& s) : in(s) {}

    bool atEnd() { return in.isExhausted(); }
    int byte() { return (uint8_t)in.readByte(); }
    int signedByte() { return (int8_t)in.readByte(); }
    int shortValue() { return in.readShort(); }
    int intValue() { return in.readInt(); }
    float floatValue() { return in.readFloat(); }
    bool boolValue() { return in.readByte() != 0; }
    juce::String text() { return in.readString(); }

    // Reads up to size bytes (fewer when the stream ends first; nothing for a size below 1).
    void block(int size, juce::MemoryBlock& target)
    {
        target.reset();
        if (size > 0)
            in.readIntoMemoryBlock(target, size);
    }

    void rest(juce::MemoryBlock& target)
    {
        target.reset();
        in.readIntoMemoryBlock(target, -1);
    }

    juce::InputStream& in;
};

struct SongFileOutput
{
    explicit SongFileOutput(juce::OutputStream& s) : out(s) {}

    void byte(int value) { note(out.writeByte((char)(uint8_t)value)); }
    void boolValue(bool value) { byte(value ? 1 : 0); }
    void shortValue(int value) { note(out.writeShort((short)value)); }
    void intValue(int value) { note(out.writeInt(value)); }
    void floatValue(float value) { note(out.writeFloat(value)); }
    // The text's bytes as held, up to its terminating zero: a text read from a file keeps its bytes even
    // where they are not valid UTF-8 (counting them as UTF-8 would cut the text and lose its terminator).
    void text(const juce::String& value)
    {
        const char* bytes = value.toRawUTF8();
        raw(bytes, std::strlen(bytes) + 1);
    }
    void raw(const void* data, size_t size) { note(size == 0 || out.write(data, size)); }

    // Marks the output as failed for a value the format cannot hold.
    void fail() { ok = false; }

    juce::OutputStream& out;
    bool ok = true;

private:
    void note(bool written) { ok = ok && written; }
};
