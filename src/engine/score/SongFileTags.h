/*
 * Numbers the one-byte tags shared by the song file's reader and writer; one tag, such as text1,
 * can serve both the header and the track record, and the reader still accepts the tags named old.
 */
#pragma once

// The tags of the song file's records.
namespace SongFileTags
{
enum
{
    end = 1,
    oldChordKind = 2,
    text1 = 3,
    text2 = 4,
    text3 = 5,
    integerSetting = 6,
    oldChordTime = 8,
    secondTrackText = 9,
    ignoredHeaderItem = 10,
    oldAudio = 11,
    track = 12,
    trackSettings = 13,
    oldTuning = 14,
    oldChordKindAndTime = 15,
    chordList = 16,
    oldNote = 17,
    notes = 18,
    oldString = 19,
    oldFret = 20,
    oldMidiNote = 21,
    oldNoteKind = 22,
    oldVelocity = 23,
    finger = 24,
    duration = 25,
    properties = 26,
    tieCount = 27,
    chord = 28,
    note = 29,
    barValues = 30,
    sampleBank = 31,
    audio = 32,
    tuning = 36,
    // The six mark tags stand for mark kinds 0 to 5.
    firstMark = 37,
    lastMark = 42,
    version = 43,
};

// The reader refuses any file that declares a higher version.
constexpr int writtenVersion = 2;
} // namespace SongFileTags
