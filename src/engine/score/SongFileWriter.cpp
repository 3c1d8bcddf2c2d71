/*
 * Writes a Song as the tagged records the song file's reader expects. The order is the header with
 * the song's texts, every track record, then each track's chord list with its chords and notes,
 * then the companion recording and the sample banks. Every write goes through SongFileOutput,
 * whose ok flag records any failed write or any count the format cannot hold. writeSongFile writes
 * into a hidden temporary file beside the target and renames it over the target only when the
 * whole song was written.
 */
#include "engine/score/SongFile.h"

#include "engine/score/SongFileTags.h"

#include <cstdio>

namespace Tag = SongFileTags;

namespace
{
constexpr int maxByteCount = 255;

// Refuses a file too large for the int size field before writing anything; returns true only when
// every byte of the file was copied.
bool copyFileInto(SongFileOutput& out, const juce::File& file)
{
    juce::FileInputStream input(file);
    const auto size = input.getTotalLength();
    if (!input.openedOk() || size > std::numeric_limits<int>::max())
        return false;

    out.byte(Tag::audio);
    out.intValue((int)size);
    return out.out.writeFromInputStream(input, size) == size;
}

juce::File nextFreeSibling(juce::File candidate)
{
    // Tries bracketed names with a rising n and loops until a name does not exist.
    for (int n = 1;; ++n)
    {
        candidate = candidate.getSiblingFile(candidate.getFileNameWithoutExtension() + "[" + juce::String(n) +
                                             "].ttab");
        if (!candidate.exists())
            return candidate;
    }
}

bool moveOver(const juce::File& from, const juce::File& to)
{
    // rename replaces an existing file in one step, so the old song stays whole until the new one is there.
    return std::rename(from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}
} // namespace

void writeNoteRecord(SongFileOutput& out, const TabNote& note)
{
    // The note item always carries these five bytes. The optional items below are written only
    // when nonzero, so the finger can appear twice.
    out.byte(Tag::note);
    out.byte(note.stringIndex);
    out.byte(note.fret);
    out.byte(note.velocity);
    out.byte(note.kind);
    out.byte(note.finger);

    if (note.tieCount != 0)
    {
        out.byte(Tag::tieCount);
        out.byte(note.tieCount);
    }
    if (note.finger != 0)
    {
        out.byte(Tag::finger);
        out.byte(note.finger);
    }
    if (note.duration != 0)
    {
        out.byte(Tag::duration);
        out.intValue(note.duration);
    }
    if (note.properties != nullptr && !note.properties->empty())
    {
        // More than 255 properties fail the write, yet the first 255 pairs are still written so
        // that the count byte matches the pairs that follow it.
        if (note.properties->size() > maxByteCount)
            out.fail();
        out.byte(Tag::properties);
        out.byte((int)std::min(note.properties->size(), (size_t)maxByteCount));
        int written = 0;
        for (const auto& [key, value] : *note.properties)
        {
            if (written++ == maxByteCount)
                break;
            out.byte(key);
            out.byte(value);
        }
    }

    out.byte(Tag::end);
}

void writeChordRecord(SongFileOutput& out, const TabChord& chord, const Track& track)
{
    out.byte(Tag::chord);
    // The kind is written as its low 8 bits and read back signed, so -1 comes back as -1.
    out.byte(chord.kind);
    out.intValue(chord.time);
    out.byte(chord.flagByte);
    out.byte(chord.handPosition);

    // Only bar chords with a nonzero bar byte store it, low half first: 83 gives 3 and then 5,
    // which the reader rebuilds as 5*16+3.
    if (chord.kind == Track::barChord && chord.barByte != 0)
    {
        out.byte(Tag::barValues);
        out.byte(chord.barByte % 16);
        out.byte(chord.barByte / 16);
    }

    // A count is one byte: a chord of more notes takes several note items, which the reader appends.
    for (int first = 0; first < chord.notes.size(); first += maxByteCount)
    {
        // 600 notes give items of 255, 255 and 90. A chord with no notes writes no notes item, so
        // the reader keeps the kind taken from the chord item.
        const int count = std::min(chord.notes.size() - first, maxByteCount);
        out.byte(Tag::notes);
        out.byte(count);
        for (int i = first; i < first + count; ++i)
            writeNoteRecord(out, *chord.notes[i]);
    }

    // Marks are keyed by time, so every chord sharing this time writes the same marks; kinds
    // outside 0 to 5 have no tag and are dropped.
    const auto marks = track.chordMarks.find(chord.time);
    if (marks != track.chordMarks.end())
    {
        for (const auto& [kind, value] : marks->second)
        {
            if (kind >= 0 && kind <= Tag::lastMark - Tag::firstMark)
            {
                out.byte(Tag::firstMark + kind);
                out.byte(value);
            }
        }
    }

    out.byte(Tag::end);
}

void writeTrackRecord(SongFileOutput& out, const Track& track)
{
    // The caller writes the track tag; the name is always written, even when empty.
    out.byte(Tag::text1);
    out.text(track.name);

    if (track.secondText.isNotEmpty())
    {
        out.byte(Tag::secondTrackText);
        out.text(track.secondText);
    }

    out.byte(Tag::trackSettings);
    for (auto setting : track.settings)
        out.shortValue(setting);
    for (auto flag : track.flags)
        out.boolValue(flag);

    const int count = track.tuning.getNumStringsHeld();
    out.byte(Tag::tuning);
    out.byte(track.tuning.capo);
    out.byte(count);
    // Open notes are written as bytes and read back signed.
    for (int i = 0; i < count; ++i)
        out.byte(track.tuning.openNotes[i]);

    out.byte(Tag::end);
}

bool writeSongBody(SongFileOutput& out, const Song& song)
{
    out.byte(Tag::version);
    out.intValue(Tag::writtenVersion);
    out.byte(Tag::text1);
    out.text(song.firstText);
    out.byte(Tag::text2);
    out.text(song.secondText);
    out.byte(Tag::text3);
    out.text(song.thirdText);
    out.byte(Tag::integerSetting);
    out.intValue(song.integerSetting);

    // All track records come before any chord list, because the reader refuses a chord list whose
    // track it has not yet read.
    for (int i = 0; i < song.getNumTracks(); ++i)
    {
        out.byte(Tag::track);
        writeTrackRecord(out, *song.getTrack(i));
    }

    for (int i = 0; i < song.getNumTracks(); ++i)
    {
        const auto& track = *song.getTrack(i);
        // A track without chords writes no list, but its index is still counted.
        if (track.getNumChords() == 0)
            continue;
        // The track index is one byte, so a track with chords past index 255 fails the write and
        // ends the lists.
        if (i > maxByteCount)
        {
            out.fail();
            break;
        }

        out.byte(Tag::chordList);
        out.byte(i);
        out.intValue(track.getNumChords());
        for (int c = 0; c < track.getNumChords(); ++c)
            writeChordRecord(out, *track.getChord(c), track);
    }

    out.byte(Tag::end);
    return out.ok;
}

bool writeSongAudio(SongFileOutput& out, const Song& song)
{
    if (song.mediaPath.isNotEmpty())
    {
        // A relative media path is taken from the working directory, and the recording is its
        // sibling with the ogg extension.
        const auto media = juce::File::getCurrentWorkingDirectory().getChildFile(song.mediaPath);
        const auto recording = media.withFileExtension("ogg");
        if (recording.existsAsFile())
            return copyFileInto(out, recording) && out.ok;
        if (recording.exists())
            return false; // there is something by that name, but it cannot be read as a recording
    }

    // A song read from a file keeps its recording only in memory: writing it again must not lose it.
    if (song.embeddedAudio != nullptr && !song.embeddedAudio->isEmpty())
    {
        // The size field is an int.
        if (song.embeddedAudio->getSize() > (size_t)std::numeric_limits<int>::max())
            return false;
        out.byte(Tag::audio);
        out.intValue((int)song.embeddedAudio->getSize());
        out.raw(song.embeddedAudio->getData(), song.embeddedAudio->getSize());
    }
    // A song with neither recording writes no audio item and still succeeds.
    return out.ok;
}

bool writeSong(SongFileOutput& out, const Song& song)
{
    const bool written = writeSongBody(out, song) && writeSongAudio(out, song);
    // Sample banks follow only when the body and the recording were both written.
    for (int i = 0; written && i < song.getNumTracks(); ++i)
        if (const auto* bank = song.getTrack(i)->sampleBank.get())
            writeTrackSampleBank(out, i, *bank);
    return written && out.ok;
}

bool writeSongFile(const juce::File& path, const Song& song)
{
    const auto target = path.withFileExtension("ttab");
    // The temporary file sits beside the target so that the rename stays within one directory;
    // TemporaryFile deletes it on return unless it has been renamed away.
    juce::TemporaryFile temporary(target, juce::TemporaryFile::useHiddenFile);

    {
        // The stream lives in its own scope so that the file is closed before it is renamed.
        juce::FileOutputStream stream(temporary.getFile());
        if (!stream.openedOk())
            return false;

        SongFileOutput out(stream);
        const bool written = writeSong(out, song);
        // Flushing first lets the status check see write errors that were still buffered.
        stream.flush();
        if (!written || stream.getStatus().failed())
            return false;
    }

    if (moveOver(temporary.getFile(), target))
        return true;
    // If the rename failed and no old song stands in the way, nothing else is tried.
    if (!target.exists())
        return false;
    // An old song that cannot be replaced stays as it is, and the new one goes to a free bracketed
    // name instead.
    return moveOver(temporary.getFile(), nextFreeSibling(target));
}
