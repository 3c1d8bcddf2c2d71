#pragma once

#include "engine/score/Song.h"
#include "engine/score/SongFileIO.h"

// The song file (".ttab"): tagged records of little-endian numbers and zero-terminated UTF-8 texts. The
// header record holds the song's texts, its tracks and their chords and notes; then come the companion
// recording and the tracks' sample banks. Each item is a one-byte tag and the tag's fixed payload; tag 1
// ends a record. Readers skip unknown tags inside records as single bytes; the header accepts only its own.
//
// The reader takes untrusted bytes: it never reads past its input, bounds every count by the input left,
// never holds more than the input's size in one block, and refuses a song of more than about a million
// chords, notes and note properties together.

// Reads a song from the stream when the extension is ".ttab" (any case); null when the file is not a song.
// With headerOnly the song is returned as soon as the header's first chord list is reached.
Song::Ptr readSongFile(juce::InputStream& stream, const juce::String& extension, bool headerOnly);

// Reads the header record; false for a file that is not a complete song.
bool readSongBody(Song& song, SongFileInput& in, bool headerOnly);

// Reads a track's, a chord's or a note's record into it. A track whose tuning names more than seven strings
// is refused (false).
bool readTrackRecord(SongFileInput& in, Track& track);
void readChordRecord(SongFileInput& in, TabChord& chord, Track& track);
void readNoteRecord(SongFileInput& in, TabNote& note, const TabChord& chord);

// Writes the song to the path with its extension replaced by "ttab". The file is written whole to a
// temporary sibling and then takes the place of the old one; when the old one cannot be replaced, the song
// goes to the first free name made by appending "[n]" (n from 1) to the name. False when anything could not
// be written; an existing file is then left as it was.
bool writeSongFile(const juce::File& path, const Song& song);

// Writes the whole song: the header record, the companion recording and the tracks' sample banks (these
// only while everything before them could be written). False when anything could not be written.
bool writeSong(SongFileOutput& out, const Song& song);

// The writers of the records. The song's writer returns whether the song could be written in full; a count
// the format cannot hold (more than 255 properties on a note, chords or a sample bank on a track after the
// 256th) fails the write. A chord of more than 255 notes takes several note items.
bool writeSongBody(SongFileOutput& out, const Song& song);
void writeTrackRecord(SongFileOutput& out, const Track& track);
void writeChordRecord(SongFileOutput& out, const TabChord& chord, const Track& track);
void writeNoteRecord(SongFileOutput& out, const TabNote& note);

// Writes the companion recording: the ".ogg" file beside the song's media path when it exists, otherwise
// the recording the song was read with. False when the recording exists but cannot be read.
bool writeSongAudio(SongFileOutput& out, const Song& song);
