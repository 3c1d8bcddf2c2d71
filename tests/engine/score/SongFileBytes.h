/*
 * Helpers for song-file tests. Bytes assembles raw file contents field by field, and readSongBytes
 * and writtenBody run the reader and writer over memory streams. richSong builds a song with every
 * carried field set away from its default, so a round trip can show that each field survives.
 * alignTunings gives each chord its track's tuning, as the reader does, so a built song compares
 * equal to one read back.
 */
#pragma once

#include "SongModelFixtures.h"

#include "engine/score/SongFile.h"

#include <cstring>
#include <initializer_list>
#include <vector>

// Builds song-file bytes by hand, and reads songs from byte vectors.
namespace songtest
{
// Every appender returns the builder so calls chain; multi-byte values go low byte first, so
// i32(500) appends 0xF4, 0x01, 0, 0.
struct Bytes
{
    std::vector<uint8_t> data;

    // Each value keeps only its low eight bits, so 200 and -56 write the same byte.
    Bytes& b(std::initializer_list<int> values)
    {
        for (int v : values)
            data.push_back((uint8_t)v);
        return *this;
    }
    Bytes& i32(int v)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back((uint8_t)((uint32_t)v >> (8 * i)));
        return *this;
    }
    Bytes& s16(int v) { return b({v & 0xff, (v >> 8) & 0xff}); }
    Bytes& f32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return i32((int)bits);
    }
    // Writes the characters and then a zero terminator, so an empty text is a single zero byte.
    Bytes& text(const char* s)
    {
        while (*s != 0)
            data.push_back((uint8_t)*s++);
        data.push_back(0);
        return *this;
    }
    Bytes& append(const Bytes& other)
    {
        data.insert(data.end(), other.data.begin(), other.data.end());
        return *this;
    }
};

inline Song::Ptr readSongBytes(const std::vector<uint8_t>& bytes, bool headerOnly = false,
                               const char* extension = ".ttab")
{
    // The stream reads the vector in place without a copy, and it lives only for this call.
    juce::MemoryInputStream stream(bytes.data(), bytes.size(), false);
    return readSongFile(stream, extension, headerOnly);
}

// The smallest complete file: version 2, texts "A" and "B", one track with an empty name.
inline Bytes minimalSongFile()
{
    return Bytes().b(
        {0x2B, 0x02, 0x00, 0x00, 0x00, 0x03, 0x41, 0x00, 0x04, 0x42, 0x00, 0x0C, 0x03, 0x00, 0x01, 0x01});
}

inline std::vector<uint8_t> writtenBody(const Song& song, bool* ok = nullptr)
{
    juce::MemoryOutputStream stream;
    SongFileOutput out(stream);
    // The bytes are returned even when the write fails; ok receives writeSong's result for callers
    // that check it.
    const bool written = writeSong(out, song);
    if (ok != nullptr)
        *ok = written;
    const auto* begin = static_cast<const uint8_t*>(stream.getData());
    return std::vector<uint8_t>(begin, begin + stream.getDataSize());
}
// Chords read from a file carry their track's tuning.
inline void alignTunings(Song& song)
{
    for (int t = 0; t < song.getNumTracks(); ++t)
        for (int c = 0; c < song.getTrack(t)->getNumChords(); ++c)
            song.getTrack(t)->getChord(c)->tuning = song.getTrack(t)->tuning;
}

inline juce::MemoryBlock blockOf(std::initializer_list<int> bytes)
{
    juce::MemoryBlock block;
    for (int v : bytes)
        block.append(&v, 1);
    return block;
}

// Two tracks with every field the file carries set away from its default.
inline Song::Ptr richSong()
{
    Song::Ptr song = new Song();
    song->firstText = juce::String::fromUTF8("Gr\xc3\xbc\xc3\x9f"
                                             "e");
    song->secondText = "Second";
    song->thirdText = "Third";
    song->integerSetting = -42;

    Track::Ptr lead = new Track();
    lead->name = "Lead";
    lead->secondText = "notes";
    lead->settings = {{9, -1, 25, 127, 64, 300, 0, 7, -32768}};
    lead->flags = {{true, false}};
    lead->tuning = Tuning({38, 45, 50, 55, 59, 64, 69});
    lead->tuning.capo = 3;

    auto first = bar(0);
    first->barByte = 0x4f;
    first->flagByte = 3;
    lead->addChord(std::move(first));

    auto c = notes(250, {{0, 0}, {5, 12}});
    c->handPosition = 4;
    c->tuning = lead->tuning;
    auto& n = *c->notes[0];
    n.kind = 4;
    n.tieCount = 2;
    n.finger = 3;
    n.duration = -1;
    // The first note gets three properties, a negative duration, a tie count and a finger. The
    // second gets an empty map, which expectSameNotes treats like no map.
    n.properties = std::make_unique<TabNote::Properties>(TabNote::Properties{{1, 2}, {200, 255}, {0, 0}});
    c->notes[1]->properties = std::make_unique<TabNote::Properties>();
    lead->addChord(std::move(c));

    auto tie = chord(Track::tieChord, 500);
    tie->tuning = lead->tuning;
    lead->addChord(std::move(tie));
    lead->addChord(bar(2000));
    lead->chordMarks[250] = {{0, 5}, {5, 200}};
    lead->chordMarks[2000] = {{3, 1}};

    // The bank carries audio, which the SampleBanks test shows a bank needs in order to be
    // written.
    lead->sampleBank = new SongSampleBank();
    lead->sampleBank->gain = 0.75f;
    SongSampleBank::Sound sound;
    sound.length = 4410;
    sound.rootKey = 60;
    sound.lowKey = 55;
    sound.highKey = 65;
    sound.lowVelocity = 1;
    sound.highVelocity = 90;
    sound.loopStart = 100;
    sound.loopLength = 2000;
    sound.tune = -12;
    lead->sampleBank->sounds.push_back(sound);
    lead->sampleBank->grooves.push_back({{40, 43, 47}, 88200});
    lead->sampleBank->audio = blockOf({'O', 'g', 'g', 'S', 0, 1, 2});

    Track::Ptr bass = new Track();
    bass->name = "Bass";
    bass->tuning = Tuning({28, 33, 38, 43});
    song->addTrack(lead);
    song->addTrack(bass);

    song->embeddedAudio = std::make_unique<juce::MemoryBlock>(blockOf({9, 8, 7}));
    alignTunings(*song);
    return song;
}
} // namespace songtest
