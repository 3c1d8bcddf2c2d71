/*
 * Parses the song file's tagged records from untrusted bytes into a Song. readSongFile checks the
 * extension and lets readSongBody read the header: texts, track records and chord lists, with each
 * chord read through readChordRecord and its notes through readNoteRecord. It then reads the
 * companion recording and the sample banks that follow the header. Every loop stops when the input
 * runs out, so a cut file ends its records early instead of reading past the end. Chords are
 * collected per track and handed to the tracks only once the header loop finishes without refusing
 * the song.
 */
#include "engine/score/SongFile.h"

#include "engine/score/SongFileTags.h"

#include <algorithm>

namespace Tag = SongFileTags;

namespace
{
// A song holds at most this many chords, notes and note properties together. Each costs far more memory than
// the byte or two it takes in a file, so a crafted file of empty records must not fill the memory; real
// songs stay far below it.
constexpr int64_t maxSongItems = 1 << 20;

// Counts a chord as one item, plus one per note and one per note property: three notes, one of
// them with two properties, make 6.
int64_t itemsIn(const TabChord& chord)
{
    int64_t items = 1 + chord.notes.size();
    for (const auto* note : chord.notes)
        items += note->properties != nullptr ? (int64_t)note->properties->size() : 0;
    return items;
}

// Open notes are signed bytes, read one per string in order.
Tuning readTuning(SongFileInput& in, int count)
{
    std::vector<int> openNotes;
    for (int i = 0; i < count; ++i)
        openNotes.push_back(in.signedByte());
    return Tuning(openNotes);
}
} // namespace

bool readTrackRecord(SongFileInput& in, Track& track)
{
    // A record that runs out without its end tag still counts as read.
    while (!in.atEnd())
    {
        switch (in.byte())
        {
        case Tag::end:
            return true;
        case Tag::text1:
            track.name = in.text();
            break;
        case Tag::secondTrackText:
            track.secondText = in.text();
            break;
        // The number of settings and flags comes from the track's own arrays, so it must match
        // what the writer wrote.
        case Tag::trackSettings:
            for (auto& setting : track.settings)
                setting = (int16_t)in.shortValue();
            for (auto& flag : track.flags)
                flag = in.boolValue();
            break;
        case Tag::tuning:
        {
            // The capo comes before the string count. A count above Tuning::maxStrings refuses the
            // track before any open note is read.
            const int capo = in.byte();
            const int count = in.byte();
            if (count > Tuning::maxStrings)
                return false;
            track.tuning = readTuning(in, count);
            // Set after the tuning is built, so that the capo read first survives the replacement.
            track.tuning.capo = (uint8_t)capo;
            break;
        }
        case Tag::oldTuning:
            // Old tunings carry no capo, and their string count is held to Tuning::maxStrings.
            track.tuning = readTuning(in, std::min(in.byte(), (int)Tuning::maxStrings));
            break;
        default:
            break; // a lone byte
        }
    }
    return true;
}

void readNoteRecord(SongFileInput& in, TabNote& note, const TabChord& chord)
{
    while (!in.atEnd())
    {
        switch (in.byte())
        {
        case Tag::end:
            return;
        // The full note item sets five bytes; the old note item sets four and leaves the finger as
        // it was.
        case Tag::note:
            note.stringIndex = (uint8_t)in.byte();
            note.fret = (uint8_t)in.byte();
            note.velocity = (uint8_t)in.byte();
            note.kind = (uint8_t)in.byte();
            note.finger = (uint8_t)in.byte();
            break;
        case Tag::tieCount:
            note.tieCount = (uint8_t)in.byte();
            break;
        case Tag::finger:
            note.finger = (uint8_t)in.byte();
            break;
        case Tag::duration:
            note.duration = in.intValue();
            break;
        case Tag::properties:
        {
            // Replaces any properties read earlier for this note; a repeated key keeps its last
            // value.
            auto properties = std::make_unique<TabNote::Properties>();
            const int count = in.byte();
            for (int i = 0; i < count && !in.atEnd(); ++i)
            {
                // The key is read in its own statement because in a single assignment C++17 reads
                // the right side first, which would take the value byte before the key byte.
                const int key = in.byte();
                (*properties)[key] = in.byte();
            }
            note.properties = std::move(properties);
            break;
        }
        case Tag::oldNote:
            note.stringIndex = (uint8_t)in.byte();
            note.fret = (uint8_t)in.byte();
            note.velocity = (uint8_t)in.byte();
            note.kind = (uint8_t)in.byte();
            break;
        case Tag::oldString:
            note.stringIndex = (uint8_t)in.byte();
            break;
        case Tag::oldFret:
            note.fret = (uint8_t)in.byte();
            break;
        case Tag::oldMidiNote:
            note.stringIndex = 0;
            // Old files gave a MIDI pitch on the first string. The fret is that pitch minus the
            // chord's capo and first open note, kept to its low 8 bits: pitch 45 with capo 2 and
            // open note 40 gives fret 3.
            note.fret = (uint8_t)(in.byte() - (chord.tuning.capo + chord.tuning.openNotes[0]));
            break;
        case Tag::oldNoteKind:
            note.kind = (uint8_t)in.byte();
            break;
        case Tag::oldVelocity:
            note.velocity = (uint8_t)in.byte();
            break;
        default:
            break; // a lone byte, chord tags included
        }
    }
}

void readChordRecord(SongFileInput& in, TabChord& chord, Track& track)
{
    while (!in.atEnd())
    {
        const int tag = in.byte();
        switch (tag)
        {
        case Tag::end:
            return;
        case Tag::chord:
            chord.kind = in.signedByte();
            chord.time = in.intValue();
            chord.flagByte = (uint8_t)in.byte();
            chord.handPosition = (uint8_t)in.byte();
            break;
        case Tag::barValues:
        {
            // Each half of the bar byte is taken modulo 16, low half first: bytes 3 and 5 give
            // 5*16+3 = 83.
            const int low = in.byte() % 16;
            const int high = in.byte() % 16;
            chord.barByte = (uint8_t)(high * 16 + low);
            break;
        }
        case Tag::notes:
        {
            // The writer stores up to 255 notes, so the count is read as the unsigned byte it is.
            const int count = in.byte();
            // Notes are appended, so several notes items add up to one chord, and a cut file stops
            // the loop early.
            for (int i = 0; i < count && !in.atEnd(); ++i)
            {
                auto note = std::make_unique<TabNote>();
                // The chord is passed along so that an old MIDI pitch is read against its tuning.
                readNoteRecord(in, *note, chord);
                chord.notes.add(note.release());
            }
            // A notes item makes the chord a note chord whatever kind was read before it; a later
            // kind tag can still change that.
            chord.kind = Track::noteChord;
            break;
        }
        case Tag::oldChordKind:
            chord.kind = in.signedByte();
            break;
        case Tag::oldChordTime:
            chord.time = in.intValue();
            break;
        case Tag::oldChordKindAndTime:
            chord.kind = in.signedByte();
            chord.time = in.intValue();
            break;
        default:
            // Mark tags 37 to 42 fill slots 0 to 5 of the track's marks under the time the chord
            // held when the mark was read, so a mark placed before the time item goes under the
            // earlier time.
            if (tag >= Tag::firstMark && tag <= Tag::lastMark)
                track.chordMarks[chord.time][tag - Tag::firstMark] = (uint8_t)in.signedByte();
            break; // otherwise a lone byte
        }
    }
}

bool readSongBody(Song& song, SongFileInput& in, bool headerOnly)
{
    // Chords are gathered per track and sorted in once the header is read: adding them one by one would
    // cost time in the square of their number.
    std::map<Track*, std::vector<std::unique_ptr<TabChord>>> chordsByTrack;
    int64_t items = 0;
    bool ended = false;

    // Stops at the header's end tag or at the end of input; only the end tag makes the song
    // complete.
    while (!ended && !in.atEnd())
    {
        switch (in.byte())
        {
        case Tag::end:
            ended = true;
            break;
        case Tag::version:
            // A file declaring a later version of the format is refused.
            if (in.intValue() > Tag::writtenVersion)
                return false;
            break;
        case Tag::text1:
            song.firstText = in.text();
            break;
        case Tag::text2:
            song.secondText = in.text();
            break;
        case Tag::text3:
            song.thirdText = in.text();
            break;
        case Tag::integerSetting:
            song.integerSetting = in.intValue();
            break;
        case Tag::track:
        {
            Track::Ptr track = new Track();
            // A refused track refuses the whole song. A track that is read gets the next index in
            // order of arrival, and chord lists and sample banks refer to that index.
            if (!readTrackRecord(in, *track))
                return false;
            song.addTrack(track);
            break;
        }
        case Tag::chordList:
        {
            // A header-only read returns here with texts and tracks but no chords, and skips the
            // completeness check below.
            if (headerOnly)
                return true;

            // Read unsigned, like the sample banks' track index: the writer numbers up to 256 tracks.
            Track* track = song.getTrack(in.byte());
            // getTrack gives null for an index outside the tracks read so far, so a chord list
            // ahead of its track record refuses the song.
            if (track == nullptr)
                return false;

            auto& chords = chordsByTrack[track];
            // The count is a signed int: a negative count reads no chord, and a huge one stops
            // when the input ends.
            const int count = in.intValue();
            for (int i = 0; i < count && !in.atEnd(); ++i)
            {
                auto chord = std::make_unique<TabChord>();
                // Each chord starts with the track's tuning, which readNoteRecord uses for old
                // MIDI pitches.
                chord->tuning = track->tuning;
                readChordRecord(in, *chord, *track);
                items += itemsIn(*chord);
                // Checked after every chord, so a file that grows the song past about a million
                // items is refused before it can hold much more.
                if (items > maxSongItems)
                    return false;
                chords.push_back(std::move(chord));
            }
            break;
        }
        // Takes only its tag byte.
        case Tag::ignoredHeaderItem:
            break;
        default:
            // Unlike the other records, the header refuses any tag it does not know.
            return false;
        }
    }

    // Several chord lists for one track join in one vector and are handed over together.
    for (auto& [track, chords] : chordsByTrack)
        track->addChords(std::move(chords));

    // The song is complete only with its end tag, non-empty first and second texts, and at least
    // one track.
    return ended && song.firstText.isNotEmpty() && song.secondText.isNotEmpty() && song.getNumTracks() > 0;
}

Song::Ptr readSongFile(juce::InputStream& stream, const juce::String& extension, bool headerOnly)
{
    // The extension is compared with its dot, so "ttab" without the dot is not a song.
    if (!extension.equalsIgnoreCase(".ttab"))
        return nullptr;

    Song::Ptr song = new Song();
    SongFileInput in(stream);
    if (!readSongBody(*song, in, headerOnly))
        return nullptr;
    if (headerOnly)
        return song;

    // After the header, items follow until an end tag or the end of input; an unknown tag takes
    // only its own byte.
    while (!in.atEnd())
    {
        const int tag = in.byte();
        if (tag == Tag::end)
            break;

        // A later recording replaces an earlier one. The new tag gives a size and reads up to that
        // many bytes. The old tag takes everything left in the stream, so nothing can follow it.
        if (tag == Tag::audio || tag == Tag::oldAudio)
        {
            song->embeddedAudio = std::make_unique<juce::MemoryBlock>();
            if (tag == Tag::audio)
                in.block(in.intValue(), *song->embeddedAudio);
            else
                in.rest(*song->embeddedAudio);
        }
        else if (tag == Tag::sampleBank)
        {
            // The index is one unsigned byte, as in the chord lists.
            const int index = in.byte();
            auto bank = readSampleBank(in);
            if (auto* track = song->getTrack(index)) // a bank for a missing track is read and dropped
                track->sampleBank = bank;
        }
    }

    return song;
}
