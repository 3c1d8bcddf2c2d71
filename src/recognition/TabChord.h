#pragma once

#include "recognition/TabNoteList.h"
#include "recognition/Tuning.h"

// A time-stamped group of tablature notes with the tuning their frets refer to. A value type: the chord
// owns its notes, and copying a chord copies every note deeply (into notes it already holds, when it can).
struct TabChord
{
    TabNoteList notes;
    int32_t kind = 1;
    int32_t time = 0;   // milliseconds
    float value = 0.0f; // position within the bar of a song-track chord
    uint8_t flagByte = 0;
    int16_t chordName = 0; // root pitch class; the bar number on bar chords
    uint8_t barByte = 0;   // chord quality; two 4-bit values on bar chords
    uint8_t handPosition = 0;
    uint8_t key = 255; // 255: no key
    uint8_t spareByte = 0;
    Tuning tuning;
};
