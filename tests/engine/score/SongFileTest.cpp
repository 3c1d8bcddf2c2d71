/*
 * Tests the song-file reader and writer: exact bytes for a small song, round trips of richSong,
 * older item forms, refused files, header-only reading, chord ordering, sample banks, audio blocks
 * and count limits in both directions. It also tests writeSongFile on disk, which must replace the
 * target only after a complete write and store a companion recording. expectSameSong compares two
 * songs field by field, so a write followed by a read can be checked for loss.
 */
#include "SongFileBytes.h"
#include "SongModelFixtures.h"

#include <gtest/gtest.h>

using namespace songtest;

namespace
{
// A null property map and an empty one count as the same.
void expectSameNotes(const TabChord& a, const TabChord& b, const std::string& where)
{
    ASSERT_EQ(a.notes.size(), b.notes.size()) << where;
    for (int i = 0; i < a.notes.size(); ++i)
    {
        const auto& x = *a.notes[i];
        const auto& y = *b.notes[i];
        const auto at = where + ", note " + std::to_string(i);
        EXPECT_EQ(x.stringIndex, y.stringIndex) << at;
        EXPECT_EQ(x.fret, y.fret) << at;
        EXPECT_EQ(x.velocity, y.velocity) << at;
        EXPECT_EQ(x.kind, y.kind) << at;
        EXPECT_EQ(x.tieCount, y.tieCount) << at;
        EXPECT_EQ(x.finger, y.finger) << at;
        EXPECT_EQ(x.duration, y.duration) << at;
        const bool xHas = x.properties != nullptr && !x.properties->empty();
        const bool yHas = y.properties != nullptr && !y.properties->empty();
        ASSERT_EQ(xHas, yHas) << at;
        if (xHas)
        {
            EXPECT_EQ(*x.properties, *y.properties) << at;
        }
    }
}

void expectSameSong(const Song& a, const Song& b)
{
    EXPECT_EQ(a.firstText, b.firstText);
    EXPECT_EQ(a.secondText, b.secondText);
    EXPECT_EQ(a.thirdText, b.thirdText);
    EXPECT_EQ(a.integerSetting, b.integerSetting);
    ASSERT_EQ(a.getNumTracks(), b.getNumTracks());

    for (int t = 0; t < a.getNumTracks(); ++t)
    {
        const auto& x = *a.getTrack(t);
        const auto& y = *b.getTrack(t);
        const auto where = "track " + std::to_string(t);
        EXPECT_EQ(x.name, y.name) << where;
        EXPECT_EQ(x.secondText, y.secondText) << where;
        EXPECT_EQ(x.settings, y.settings) << where;
        EXPECT_EQ(x.flags, y.flags) << where;
        EXPECT_EQ(x.tuning, y.tuning) << where;
        EXPECT_EQ(x.chordMarks, y.chordMarks) << where;
        ASSERT_EQ(x.getNumChords(), y.getNumChords()) << where;

        for (int c = 0; c < x.getNumChords(); ++c)
        {
            const auto& p = *x.getChord(c);
            const auto& q = *y.getChord(c);
            const auto at = where + ", chord " + std::to_string(c);
            EXPECT_EQ(p.kind, q.kind) << at;
            EXPECT_EQ(p.time, q.time) << at;
            EXPECT_EQ(p.flagByte, q.flagByte) << at;
            EXPECT_EQ(p.handPosition, q.handPosition) << at;
            // The bar byte is compared only on bar chords, because other chords read back with
            // zero.
            EXPECT_EQ(p.kind == Track::barChord ? p.barByte : 0, q.kind == Track::barChord ? q.barByte : 0)
                << at;
            EXPECT_EQ(p.tuning, q.tuning) << at;
            expectSameNotes(p, q, at);
        }

        ASSERT_EQ(x.sampleBank == nullptr, y.sampleBank == nullptr) << where;
        if (x.sampleBank != nullptr)
        {
            const auto& m = *x.sampleBank;
            const auto& n = *y.sampleBank;
            EXPECT_EQ(m.gain, n.gain) << where;
            EXPECT_EQ(m.audio, n.audio) << where;
            ASSERT_EQ(m.sounds.size(), n.sounds.size()) << where;
            for (size_t i = 0; i < m.sounds.size(); ++i)
            {
                EXPECT_EQ(m.sounds[i].length, n.sounds[i].length);
                EXPECT_EQ(m.sounds[i].rootKey, n.sounds[i].rootKey);
                EXPECT_EQ(m.sounds[i].lowKey, n.sounds[i].lowKey);
                EXPECT_EQ(m.sounds[i].highKey, n.sounds[i].highKey);
                EXPECT_EQ(m.sounds[i].lowVelocity, n.sounds[i].lowVelocity);
                EXPECT_EQ(m.sounds[i].highVelocity, n.sounds[i].highVelocity);
                EXPECT_EQ(m.sounds[i].loopStart, n.sounds[i].loopStart);
                EXPECT_EQ(m.sounds[i].loopLength, n.sounds[i].loopLength);
                EXPECT_EQ(m.sounds[i].tune, n.sounds[i].tune);
            }
            ASSERT_EQ(m.grooves.size(), n.grooves.size()) << where;
            for (size_t i = 0; i < m.grooves.size(); ++i)
            {
                EXPECT_EQ(m.grooves[i].keys, n.grooves[i].keys);
                EXPECT_EQ(m.grooves[i].length, n.grooves[i].length);
            }
        }
    }

    ASSERT_EQ(a.embeddedAudio == nullptr, b.embeddedAudio == nullptr);
    if (a.embeddedAudio != nullptr)
    {
        EXPECT_EQ(*a.embeddedAudio, *b.embeddedAudio);
    }
}

} // namespace

// The minimal file reads as one default track with no chords and no audio. The extension must
// begin with a dot and match ttab in any letter case.
TEST(SongFile, SixteenBytesMakeASong)
{
    const auto song = readSongBytes(minimalSongFile().data);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->firstText, "A");
    EXPECT_EQ(song->secondText, "B");
    ASSERT_EQ(song->getNumTracks(), 1);

    const auto& track = *song->getTrack(0);
    const Track fresh;
    EXPECT_EQ(track.name, "");
    EXPECT_EQ(track.settings, fresh.settings);
    EXPECT_EQ(track.tuning, Tuning());
    EXPECT_EQ(track.getNumChords(), 0);
    EXPECT_EQ(track.song, song.get());
    EXPECT_EQ(song->embeddedAudio, nullptr);

    EXPECT_NE(readSongBytes(minimalSongFile().data, false, ".TTab"), nullptr);
    EXPECT_EQ(readSongBytes(minimalSongFile().data, false, ".tab"), nullptr);
    EXPECT_EQ(readSongBytes(minimalSongFile().data, false, "ttab"), nullptr);
}

// Pins the writer's exact output for one track with a bar chord and a one-note chord, then checks
// that writeSongFile and the reader agree on the same bytes.
TEST(SongFile, WriterOutputByteByByte)
{
    Song::Ptr song = new Song();
    song->firstText = "A";
    song->secondText = "B";
    song->integerSetting = 7;
    Track::Ptr track = new Track();
    track->name = "Gt";
    track->tuning = Tuning({28, 33, 38, 43});
    track->tuning.capo = 2;
    auto barChord = bar(0);
    barChord->barByte = 0x21;
    track->addChord(std::move(barChord));
    auto c = notes(500, {{1, 3}});
    c->notes[0]->kind = 4;
    c->notes[0]->finger = 3;
    track->addChord(std::move(c));
    track->chordMarks[500] = {{2, 9}, {0, 5}};
    song->addTrack(track);
    alignTunings(*song);

    // clang-format off
    const auto expected = Bytes()
        .b({43}).i32(2)
        .b({3}).text("A").b({4}).text("B").b({5}).text("")
        .b({6}).i32(7)
        .b({12, 3}).text("Gt")
            .b({13}).s16(0).s16(0).s16(25).s16(127).s16(64).s16(0).s16(0).s16(0).s16(0).b({0, 0})
            .b({36, 2, 4, 28, 33, 38, 43})
            .b({1})
        .b({16, 0}).i32(2)
            .b({28, 1}).i32(0).b({0, 0}).b({30, 1, 2}).b({1})
            .b({28, 0}).i32(500).b({0, 0})
                .b({18, 1, 29, 1, 3, 100, 4, 3, 24, 3, 1})
                .b({37, 5, 39, 9})
                .b({1})
        .b({1});
    // clang-format on
    EXPECT_EQ(writtenBody(*song), expected.data);

    const auto dir = juce::File::createTempFile("songdir");
    ASSERT_TRUE(dir.createDirectory());
    // Given a path ending in .wav, writeSongFile writes beside it under the same name with the
    // .ttab extension.
    ASSERT_TRUE(writeSongFile(dir.getChildFile("take.wav"), *song));
    juce::MemoryBlock written;
    ASSERT_TRUE(dir.getChildFile("take.ttab").loadFileAsData(written));
    EXPECT_EQ(std::vector<uint8_t>((const uint8_t*)written.getData(),
                                   (const uint8_t*)written.getData() + written.getSize()),
              expected.data);
    // Counting hidden entries too shows that only the song file is left behind.
    EXPECT_EQ(
        dir.getNumberOfChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
        1);
    EXPECT_EQ(dir.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1)
        << "no temporary file left";
    dir.deleteRecursively();

    const auto back = readSongBytes(expected.data);
    ASSERT_NE(back, nullptr);
    expectSameSong(*song, *back);
}

// Reading the bytes back must lose nothing, and writing what was read must reproduce the first
// bytes exactly.
TEST(SongFile, RoundTripKeepsEverythingTheFileCarries)
{
    const auto song = richSong();
    bool ok = false;
    const auto bytes = writtenBody(*song, &ok);
    ASSERT_TRUE(ok);

    const auto back = readSongBytes(bytes);
    ASSERT_NE(back, nullptr);
    expectSameSong(*song, *back);

    // The second pass writes the same bytes: nothing drifts.
    EXPECT_EQ(writtenBody(*back), bytes);
}

// A tie chord with notes comes back as a note chord, while one without notes stays a tie. The bar
// byte survives only on the bar chord, and a read chord's key is 255.
TEST(SongFile, ChordKindsAfterReading)
{
    Song::Ptr song = new Song();
    song->firstText = "a";
    song->secondText = "b";
    Track::Ptr track = new Track();
    track->addChord(chord(Track::tieChord, 100, {{0, 1}}));
    track->addChord(chord(Track::tieChord, 200));
    auto barChord = bar(300);
    barChord->barByte = 0x3a;
    track->addChord(std::move(barChord));
    auto plain = notes(400);
    plain->barByte = 0x77; // only bar chords keep the bar byte in the file
    track->addChord(std::move(plain));
    song->addTrack(track);

    const auto back = readSongBytes(writtenBody(*song));
    ASSERT_NE(back, nullptr);
    const auto& t = *back->getTrack(0);
    ASSERT_EQ(t.getNumChords(), 4);
    EXPECT_EQ(t.getChord(0)->kind, Track::noteChord) << "a chord with notes is read as a note chord";
    EXPECT_EQ(t.getChord(1)->kind, Track::tieChord);
    EXPECT_EQ(t.getChord(2)->kind, Track::barChord);
    EXPECT_EQ(t.getChord(2)->barByte, 0x3a);
    EXPECT_EQ(t.getChord(3)->barByte, 0);
    EXPECT_EQ(t.getChord(3)->key, 255);
}

TEST(SongFile, OlderTagsAreRead)
{
    // clang-format off
    const auto file = Bytes()
        .b({43}).i32(1)
        .b({10})
        .b({3}).text("old").b({4}).text("song")
        .b({12, 3}).text("t").b({14, 5, 40, 45, 50, 55, 59}).b({1})
        .b({16, 0}).i32(3)
            // kind and time at once, one note in the old four-byte form
            .b({15, 0}).i32(300).b({18, 1, 17, 2, 5, 90, 4, 1})
            .b({1})
            // separate kind and time, notes from single fields (a chord tag inside a note is a lone byte)
            .b({2, 0, 8}).i32(100)
            .b({18, 2})
                .b({19, 4, 20, 7, 22, 3, 23, 80, 28, 1})
                .b({21, 52, 1})
            .b({1})
            // a bar chord with a tag no chord knows
            .b({28, 1}).i32(200).b({0, 0, 99, 1})
        .b({1})
        // the old audio form takes the rest of the stream
        .b({11, 'r', 'e', 's', 't', 1, 31, 0});
    // clang-format on

    const auto song = readSongBytes(file.data);
    ASSERT_NE(song, nullptr);
    const auto& track = *song->getTrack(0);
    EXPECT_EQ(track.tuning.stringCount, 5);
    EXPECT_EQ(track.tuning.openNotes[4], 59);
    // A five-string tuning leaves the sixth open note at its default value.
    EXPECT_EQ(track.tuning.openNotes[5], 64);
    ASSERT_EQ(track.getNumChords(), 3);

    // The chords were stored at 300, 100 and 200 and come back sorted by time, so index 0 is the
    // second chord in the file.
    const auto& second = *track.getChord(0); // time 100
    EXPECT_EQ(second.kind, Track::noteChord);
    ASSERT_EQ(second.notes.size(), 2);
    EXPECT_EQ(second.notes[0]->stringIndex, 4);
    EXPECT_EQ(second.notes[0]->fret, 7);
    EXPECT_EQ(second.notes[0]->kind, 3);
    EXPECT_EQ(second.notes[0]->velocity, 80);
    EXPECT_EQ(second.notes[1]->stringIndex, 0);
    EXPECT_EQ(second.notes[1]->fret, 12) << "MIDI note 52 on the lowest string";

    EXPECT_EQ(track.getChord(1)->time, 200);
    EXPECT_EQ(track.getChord(1)->kind, Track::barChord);

    const auto& first = *track.getChord(2); // time 300
    ASSERT_EQ(first.notes.size(), 1);
    EXPECT_EQ(first.notes[0]->stringIndex, 2);
    EXPECT_EQ(first.notes[0]->fret, 5);
    EXPECT_EQ(first.notes[0]->velocity, 90);
    EXPECT_EQ(first.notes[0]->kind, 4);

    ASSERT_NE(song->embeddedAudio, nullptr);
    EXPECT_EQ(*song->embeddedAudio, blockOf({'r', 'e', 's', 't', 1, 31, 0}));
}

// The write half checks that a track record contains the tuning item. The table reads single
// records: seven strings are accepted, eight or 255 are refused, and zero strings give the default
// tuning.
TEST(SongFile, TuningRecords)
{
    Track track;
    track.tuning = Tuning({28, 33, 38, 43});
    track.tuning.capo = 2;
    juce::MemoryOutputStream stream;
    SongFileOutput out(stream);
    writeTrackRecord(out, track);
    const auto* bytes = static_cast<const uint8_t*>(stream.getData());
    const std::vector<uint8_t> written(bytes, bytes + stream.getDataSize());
    const std::vector<uint8_t> tuningItem{36, 2, 4, 28, 33, 38, 43};
    EXPECT_NE(std::search(written.begin(), written.end(), tuningItem.begin(), tuningItem.end()),
              written.end());

    struct Case
    {
        const char* name;
        Bytes record;
        bool accepted;
        Tuning expected;
    };
    Tuning four({28, 33, 38, 43});
    four.capo = 2;
    const Case cases[] = {
        {"four strings with capo", Bytes().b({36, 2, 4, 28, 33, 38, 43, 1}), true, four},
        {"no strings: the default tuning", Bytes().b({36, 0, 0, 1}), true, Tuning()},
        {"seven strings", Bytes().b({36, 0, 7, 35, 40, 45, 50, 55, 59, 64, 1}), true,
         Tuning({35, 40, 45, 50, 55, 59, 64})},
        {"eight strings are refused", Bytes().b({36, 0, 8, 30, 35, 40, 45, 50, 55, 59, 64, 1}), false,
         Tuning()},
        {"a count of 255 is refused", Bytes().b({36, 0, 255, 1}), false, Tuning()},
        {"the old form", Bytes().b({14, 2, 30, 37, 1}), true, Tuning({30, 37})},
    };

    for (const auto& c : cases)
    {
        Track t;
        juce::MemoryInputStream stream(c.record.data.data(), c.record.data.size(), false);
        SongFileInput in(stream);
        // readTrackRecord reports acceptance, and the tuning is checked only for accepted records.
        EXPECT_EQ(readTrackRecord(in, t), c.accepted) << c.name;
        if (c.accepted)
        {
            EXPECT_EQ(t.tuning, c.expected) << c.name;
        }
    }
}

// The write half pins the bytes of one note with a finger set. The read half starts from a target
// that already has properties, to show that a map read from the record replaces them.
TEST(SongFile, NoteRecords)
{
    auto n = note(2, 7, 100);
    n.finger = 3;
    juce::MemoryOutputStream stream;
    SongFileOutput out(stream);
    writeNoteRecord(out, n);
    const auto* bytes = static_cast<const uint8_t*>(stream.getData());
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + stream.getDataSize()),
              (std::vector<uint8_t>{29, 2, 7, 100, 0, 3, 24, 3, 1}));

    // A new property map replaces the old one, and the count bounds what is read.
    const auto record = Bytes().b({26, 1, 5, 6, 26, 2, 1, 2, 3, 4, 25}).i32(-7).b({27, 2, 1});
    TabNote target;
    target.properties = std::make_unique<TabNote::Properties>(TabNote::Properties{{9, 9}});
    juce::MemoryInputStream in(record.data.data(), record.data.size(), false);
    SongFileInput input(in);
    readNoteRecord(input, target, TabChord());
    ASSERT_NE(target.properties, nullptr);
    // Only the second map's two pairs remain; the first map and the target's earlier pair are both
    // gone.
    EXPECT_EQ(*target.properties, (TabNote::Properties{{1, 2}, {3, 4}}));
    EXPECT_EQ(target.duration, -7);
    EXPECT_EQ(target.tieCount, 2);
}

// Each file is built from a header, a one-track record and a one-chord list. Versions 1 and 2 read
// and 3 is refused. Both texts must be non-empty, at least one track is needed, and a chord list
// must name an existing track. The header must end, and a chord count larger than the remaining
// bytes is refused.
TEST(SongFile, RejectedFiles)
{
    const auto header = [](int version, const char* a, const char* b)
    {
        return Bytes().b({43}).i32(version).b({3}).text(a).b({4}).text(b);
    };
    const auto track = Bytes().b({12, 3}).text("t").b({1});
    const auto chords = Bytes().b({16, 0}).i32(1).b({28, 0}).i32(10).b({0, 0, 1});

    struct Case
    {
        const char* name;
        Bytes file;
        bool accepted;
    };
    const Case cases[] = {
        {"complete", Bytes(header(2, "a", "b")).append(track).append(chords).b({1}), true},
        {"version 1", Bytes(header(1, "a", "b")).append(track).b({1}), true},
        {"ignored item 10", Bytes(header(2, "a", "b")).b({10}).append(track).b({1}), true},
        {"version 3", Bytes(header(3, "a", "b")).append(track).b({1}), false},
        {"empty first text", Bytes(header(2, "", "b")).append(track).b({1}), false},
        {"empty second text", Bytes(header(2, "a", "")).append(track).append(chords).b({1}), false},
        {"no track", Bytes(header(2, "a", "b")).b({1}), false},
        {"unknown header tag", Bytes(header(2, "a", "b")).append(track).b({7, 1}), false},
        {"chords for a missing track", Bytes(header(2, "a", "b")).append(track).b({16, 1}).i32(0).b({1}),
         false},
        {"no end of header", Bytes(header(2, "a", "b")).append(track), false},
        {"eight strings", Bytes(header(2, "a", "b")).b({12, 36, 0, 8, 1, 2, 3, 4, 5, 6, 7, 8, 1, 1}), false},
        {"a chord count larger than the file",
         Bytes(header(2, "a", "b")).append(track).b({16, 0}).i32(0x7fffffff), false},
        {"empty", Bytes(), false},
    };

    for (const auto& c : cases)
        EXPECT_EQ(readSongBytes(c.file.data) != nullptr, c.accepted) << c.name;
}

// The first file has a chord list but no texts or track: a full read fails, while header-only mode
// returns what it has when it reaches the chord list.
TEST(SongFile, HeaderOnlyStopsAtTheFirstChordList)
{
    const auto file = Bytes().b({43}).i32(2).b({16, 5}).i32(1).b({1});
    EXPECT_EQ(readSongBytes(file.data), nullptr);

    const auto header = readSongBytes(file.data, true);
    ASSERT_NE(header, nullptr) << "texts and tracks are not checked when the header is cut short";
    EXPECT_EQ(header->getNumTracks(), 0);

    // The minimal file loses its last byte, so the chord list follows the track before the header
    // is ended again.
    auto full = minimalSongFile();
    full.data.pop_back();
    full.b({16, 0}).i32(1).b({28, 0}).i32(5).b({0, 0, 1, 1});
    const auto partial = readSongBytes(full.data, true);
    ASSERT_NE(partial, nullptr);
    // Header-only mode stops at the chord list, so the chord that a full read adds is absent.
    EXPECT_EQ(partial->getTrack(0)->getNumChords(), 0);
    EXPECT_EQ(readSongBytes(full.data)->getTrack(0)->getNumChords(), 1);
}

TEST(SongFile, ChordsAreSortedByTimeKeepingTheirOrder)
{
    // Appends one chord with a single note whose fret tells the chords apart after reading.
    const auto chordWithFret = [](Bytes& file, int time, int fret)
    {
        file.b({28, 0}).i32(time).b({0, 0, 18, 1, 29, 0, fret, 1, 0, 0, 1, 1});
    };

    auto file = minimalSongFile();
    file.data.pop_back();
    file.b({16, 0}).i32(3);
    chordWithFret(file, 300, 10);
    chordWithFret(file, 100, 1);
    chordWithFret(file, 300, 20);
    file.b({16, 0}).i32(1);
    chordWithFret(file, 300, 60);
    file.b({1});

    const auto song = readSongBytes(file.data);
    ASSERT_NE(song, nullptr);
    const auto& track = *song->getTrack(0);
    // Sorting is stable. The two chords at 300 from the first list keep their order, frets 10 then
    // 20, and the chord from the second list follows them.
    ASSERT_EQ(chordTimesOf(track), (std::vector<int>{100, 300, 300, 300}));
    EXPECT_EQ(track.getChord(1)->notes[0]->fret, 10);
    EXPECT_EQ(track.getChord(2)->notes[0]->fret, 20);
    EXPECT_EQ(track.getChord(3)->notes[0]->fret, 60)
        << "a later list's chord comes after the chords of its time";
}

// Each zone is a length followed by key and velocity items. Keys are read as signed bytes, so 200
// becomes -56. Velocity 0 is raised to 1 and two velocities are put in order. The three old key
// values are sorted and the middle one becomes root: 60, 64, 62 gives low 60, root 62, high 64.
// Likewise 0, 200, 3 becomes 1, 1, 3 after values below 1 are raised.
TEST(SongFile, Zones)
{
    struct Case
    {
        const char* name;
        Bytes zone;
        int root, low, high, lowVelocity, highVelocity;
    };
    const Case cases[] = {
        {"key range ordered", Bytes().i32(10).b({44, 60, 64, 62, 1}), 60, 62, 62, 0, 0},
        {"velocities", Bytes().i32(10).b({23, 30, 23, 100, 1}), 0, 0, 0, 30, 100},
        {"velocity 0 counts as 1", Bytes().i32(10).b({23, 0, 1}), 0, 0, 0, 1, 1},
        {"velocities in any order", Bytes().i32(10).b({23, 90, 23, 20, 1}), 0, 0, 0, 20, 90},
        {"old keys", Bytes().i32(10).b({21, 60, 21, 64, 21, 62, 1}), 62, 60, 64, 0, 0},
        {"old keys below 1 count as 1", Bytes().i32(10).b({21, 0, 21, 200, 21, 3, 1}), 1, 1, 3, 0, 0},
        {"negative bytes", Bytes().i32(10).b({44, 200, 1, 2, 1}), -56, 1, 2, 0, 0},
    };

    for (const auto& c : cases)
    {
        SongSampleBank bank;
        juce::MemoryInputStream stream(c.zone.data.data(), c.zone.data.size(), false);
        SongFileInput in(stream);
        readSoundZone(in, bank);
        ASSERT_EQ(bank.sounds.size(), 1u) << c.name;
        const auto& s = bank.sounds[0];
        EXPECT_EQ(s.length, 10) << c.name;
        EXPECT_EQ(s.rootKey, c.root) << c.name;
        EXPECT_EQ(s.lowKey, c.low) << c.name;
        EXPECT_EQ(s.highKey, c.high) << c.name;
        EXPECT_EQ(s.lowVelocity, c.lowVelocity) << c.name;
        EXPECT_EQ(s.highVelocity, c.highVelocity) << c.name;
    }

    // This zone reads as a groove, not a sound: its two keys come back as a set and its length as
    // 500.
    SongSampleBank bank;
    const auto groove = Bytes().i32(500).b({8}).i32(47).b({8}).i32(40).b({34, 5, 1});
    juce::MemoryInputStream stream(groove.data.data(), groove.data.size(), false);
    SongFileInput in(stream);
    readSoundZone(in, bank);
    EXPECT_TRUE(bank.sounds.empty());
    ASSERT_EQ(bank.grooves.size(), 1u);
    EXPECT_EQ(bank.grooves[0].keys, (std::set<int>{40, 47}));
    EXPECT_EQ(bank.grooves[0].length, 500);
}

TEST(SongFile, SampleBanks)
{
    auto song = richSong();
    // A bank with sounds but no audio is left out of the file, so track 1 reads back without a
    // bank.
    song->getTrack(1)->sampleBank = new SongSampleBank(); // no audio: not written
    song->getTrack(1)->sampleBank->sounds.resize(2);

    const auto back = readSongBytes(writtenBody(*song));
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back->getTrack(0)->sampleBank, nullptr);
    EXPECT_EQ(back->getTrack(1)->sampleBank, nullptr);

    // A bank for a track that does not exist is read past and dropped; what follows is still read.
    auto file = minimalSongFile();
    // These items follow the minimal file unchanged, after its header has already ended.
    file.b({31, 3}).f32(1.0f).i32(1).i32(0).i32(10).b({44, 60, 60, 60, 1}).b({32}).i32(2).b({7, 7, 1});
    file.b({32}).i32(2).b({5, 6});
    const auto dropped = readSongBytes(file.data);
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(dropped->getTrack(0)->sampleBank, nullptr);
    ASSERT_NE(dropped->embeddedAudio, nullptr);
    EXPECT_EQ(*dropped->embeddedAudio, blockOf({5, 6}));

    // A second bank for the same track replaces the first.
    auto twice = minimalSongFile();
    // Two banks for the same track, with gains 0.5 and 0.25; the track keeps the later one.
    for (float gain : {0.5f, 0.25f})
        twice.b({31, 0}).f32(gain).i32(0).i32(0).b({32}).i32(1).b({1, 1});
    const auto replaced = readSongBytes(twice.data);
    ASSERT_NE(replaced, nullptr);
    ASSERT_NE(replaced->getTrack(0)->sampleBank, nullptr);
    EXPECT_EQ(replaced->getTrack(0)->sampleBank->gain, 0.25f);
}

TEST(SongFile, AudioBlocksNeverExceedTheInput)
{
    // The declared audio size is clipped to the bytes left. A size past the end yields the three
    // remaining bytes. A negative size, or a size cut short, yields an empty block that still
    // exists.
    const std::tuple<const char*, Bytes, size_t> cases[] = {
        {"size larger than the rest", Bytes(minimalSongFile()).b({32}).i32(0x7fffffff).b({1, 2, 3}), 3},
        {"negative size", Bytes(minimalSongFile()).b({32}).i32(-1).b({1, 2, 3}), 0},
        {"short size", Bytes(minimalSongFile()).b({32, 5}), 0},
    };
    for (const auto& [name, file, size] : cases)
    {
        const auto song = readSongBytes(file.data);
        ASSERT_NE(song, nullptr) << name;
        ASSERT_NE(song->embeddedAudio, nullptr) << name;
        EXPECT_EQ(song->embeddedAudio->getSize(), size) << name;
    }
}

// Counts of 128 to 255 are read as the unsigned bytes the writer writes; a chord of 600 notes takes three
// note items.
TEST(SongFile, CountsBeyondASignedByteSurvive)
{
    // Adds a 200-note chord whose first note has 200 properties, tracks up to index 199 with a
    // chord on the last, and a 600-note chord, so every count goes above 127.
    auto song = richSong();
    auto big = notes(9000);
    for (int i = 0; i < 200; ++i)
        big->notes.add(new TabNote(note(i % 6, i % 20)));
    big->notes[0]->properties = std::make_unique<TabNote::Properties>();
    for (int k = 0; k < 200; ++k)
        (*big->notes[0]->properties)[k] = 255 - k;
    song->getTrack(0)->addChord(std::move(big));
    for (int t = 2; t < 200; ++t)
        song->addTrack(new Track());
    song->getTrack(199)->addChord(notes(5, {{1, 1}}));
    auto many = notes(9500);
    for (int i = 0; i < 600; ++i)
        many->notes.add(new TabNote(note(i % 6, i % 24, i % 128)));
    song->getTrack(0)->addChord(std::move(many));
    alignTunings(*song);

    bool ok = false;
    const auto bytes = writtenBody(*song, &ok);
    ASSERT_TRUE(ok);
    const auto back = readSongBytes(bytes);
    ASSERT_NE(back, nullptr);
    expectSameSong(*song, *back);
}

TEST(SongFile, CountsTheFormatCannotHoldFailTheWrite)
{
    // A write with counts the format cannot hold must report failure. writeSongFile must then
    // leave the existing target as it was and create nothing else in the folder.
    const auto check = [](const char* name, const std::function<void(Song&)>& change)
    {
        auto song = richSong();
        change(*song);
        bool ok = true;
        writtenBody(*song, &ok);
        EXPECT_FALSE(ok) << name;

        const auto dir = juce::File::createTempFile("songfail");
        ASSERT_TRUE(dir.createDirectory());
        const auto target = dir.getChildFile("s.ttab");
        ASSERT_TRUE(target.replaceWithText("old"));
        EXPECT_FALSE(writeSongFile(target, *song)) << name;
        EXPECT_EQ(target.loadFileAsString(), "old") << name << ": the old file stays";
        EXPECT_EQ(dir.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1) << name;
        dir.deleteRecursively();
    };

    check("256 properties",
          [](Song& s)
          {
              // richSong gave this note a property map, so dereferencing it is valid; 256 new keys
              // are added on top of its three.
              auto& p = *s.getTrack(0)->getChord(1)->notes[0]->properties;
              for (int k = 0; k < 256; ++k)
                  p[1000 + k] = 1;
          });
    check("chords on track 256",
          [](Song& s)
          {
              // Tracks are added up to index 256, and that track is given a chord.
              for (int t = 2; t < 257; ++t)
                  s.addTrack(new Track());
              s.getTrack(256)->addChord(notes(0));
          });
}

TEST(SongFile, AFailingStreamFailsTheWrite)
{
    // Accepts writes until its byte budget goes negative, and fails every write after that.
    struct FailingStream : juce::OutputStream
    {
        juce::int64 budget;
        explicit FailingStream(juce::int64 bytes) : budget(bytes) {}
        void flush() override {}
        bool setPosition(juce::int64) override { return false; }
        juce::int64 getPosition() override { return 0; }
        bool write(const void*, size_t size) override
        {
            budget -= (juce::int64)size;
            return budget >= 0;
        }
    };

    const auto song = richSong();
    const auto size = (juce::int64)writtenBody(*song).size();
    // Budgets from zero up to one byte short of the full file; each one must show up either in
    // writeSong's result or in out.ok.
    for (juce::int64 budget : {(juce::int64)0, (juce::int64)10, size / 2, size - 1})
    {
        FailingStream stream(budget);
        SongFileOutput out(stream);
        const bool written = writeSong(out, *song);
        EXPECT_FALSE(written && out.ok) << "budget " << budget;
    }
}

// Gives each test a fresh temporary folder and deletes it afterwards.
class SongFileOnDisk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = juce::File::createTempFile("songfiles");
        ASSERT_TRUE(dir.createDirectory());
    }
    void TearDown() override { dir.deleteRecursively(); }

    Song::Ptr readFile(const juce::File& file)
    {
        juce::FileInputStream stream(file);
        // The file's own extension is passed on, because the reader checks it.
        return stream.openedOk() ? readSongFile(stream, file.getFileExtension(), false) : nullptr;
    }

    juce::File dir;
};

// A target named without an extension is written as song.ttab, replacing the existing file so it
// stays the folder's only entry.
TEST_F(SongFileOnDisk, ReplacesAnExistingSong)
{
    const auto target = dir.getChildFile("song.ttab");
    ASSERT_TRUE(target.replaceWithText("an older song"));
    const auto song = richSong();

    ASSERT_TRUE(writeSongFile(dir.getChildFile("song"), *song));
    const auto back = readFile(target);
    ASSERT_NE(back, nullptr);
    expectSameSong(*song, *back);
    EXPECT_EQ(dir.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);
}

TEST_F(SongFileOnDisk, ATargetThatCannotBeReplacedGetsANumberedSibling)
{
    // A folder by the song's name cannot be replaced by a file.
    ASSERT_TRUE(dir.getChildFile("song.ttab").getChildFile("inside").create());
    const auto song = richSong();

    ASSERT_TRUE(writeSongFile(dir.getChildFile("song.txt"), *song));
    EXPECT_NE(readFile(dir.getChildFile("song[1].ttab")), nullptr);

    ASSERT_TRUE(writeSongFile(dir.getChildFile("song"), *song));
    EXPECT_NE(readFile(dir.getChildFile("song[1][2].ttab")), nullptr);
    EXPECT_TRUE(dir.getChildFile("song.ttab").isDirectory());
}

// The target's parent is a regular file, so the write fails and the folder still holds only that
// file.
TEST_F(SongFileOnDisk, AFolderThatCannotBeWrittenFailsCleanly)
{
    const auto file = dir.getChildFile("plain");
    ASSERT_TRUE(file.replaceWithText("x"));
    EXPECT_FALSE(writeSongFile(file.getChildFile("song"), *richSong()));
    EXPECT_EQ(dir.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);
}

// The media path names a .wav, yet the stored recording is the .ogg beside it. Reading clears
// mediaPath and keeps the bytes as embedded audio.
TEST_F(SongFileOnDisk, TheCompanionRecordingIsStored)
{
    const auto recording = dir.getChildFile("take.ogg");
    ASSERT_TRUE(recording.replaceWithData("OggS recording", 14));
    auto song = richSong();
    song->mediaPath = dir.getChildFile("take.wav").getFullPathName();

    ASSERT_TRUE(writeSongFile(dir.getChildFile("song"), *song));
    const auto back = readFile(dir.getChildFile("song.ttab"));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->embeddedAudio, nullptr);
    EXPECT_EQ(back->embeddedAudio->toString(), "OggS recording");
    EXPECT_EQ(back->mediaPath, "");

    // Written again without its companion file, the song keeps the recording it was read with.
    ASSERT_TRUE(writeSongFile(dir.getChildFile("again"), *back));
    const auto again = readFile(dir.getChildFile("again.ttab"));
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again->embeddedAudio, nullptr);
    EXPECT_EQ(again->embeddedAudio->toString(), "OggS recording");
}

// The .ogg beside the media path is a folder, so the recording cannot be read. The write fails and
// the existing target keeps its old text.
TEST_F(SongFileOnDisk, AnUnreadableCompanionFailsTheWrite)
{
    ASSERT_TRUE(dir.getChildFile("take.ogg").createDirectory());
    const auto target = dir.getChildFile("song.ttab");
    ASSERT_TRUE(target.replaceWithText("old"));
    auto song = richSong();
    song->mediaPath = dir.getChildFile("take.mp3").getFullPathName();

    EXPECT_FALSE(writeSongFile(target, *song));
    EXPECT_EQ(target.loadFileAsString(), "old");
}

// A list of 2^20 - 1 empty chords reads in full, while 2^20 + 1 is refused.
TEST(SongFile, ASongOfTooManyRecordsIsRefused)
{
    // Empty chord records cost one byte in the file and a chord in memory each.
    const auto fileWithChords = [](int count)
    {
        auto file = minimalSongFile();
        // Drops the byte that ends the header, so the chord list goes before it; the byte is
        // appended again at the end.
        file.data.pop_back();
        file.b({16, 0}).i32(count);
        file.data.insert(file.data.end(), (size_t)count, 1);
        file.b({1});
        return file;
    };

    const auto within = readSongBytes(fileWithChords((1 << 20) - 1).data, false);
    ASSERT_NE(within, nullptr);
    EXPECT_EQ(within->getTrack(0)->getNumChords(), (1 << 20) - 1);
    EXPECT_EQ(readSongBytes(fileWithChords((1 << 20) + 1).data, false), nullptr);
}
