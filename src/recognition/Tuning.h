#pragma once

#include <cstdint>
#include <vector>

// The open strings of an instrument with capo, transpose and a fixed velocity. A plain 11-byte value that
// is copied bytewise; the MIDI note of a string and fret is open note + capo + fret + transpose.
struct Tuning
{
    static constexpr int maxStrings = 7;

    // Six strings 40 45 50 55 59 64 (69 in the seventh entry), no capo, no transpose, no fixed velocity.
    Tuning() = default;

    // String count = the list's length, at most maxStrings. The first open note is the list's first entry;
    // every further one is the list's entry when it has one, else the previous open note + 5. An empty list
    // gives the default tuning.
    explicit Tuning(const std::vector<int>& openStringNotes);

    // Both look for the highest string whose open note + capo lies at or below the note; a note below the
    // lowest sounding open string gives 0.
    uint8_t getFretForNote(uint8_t note) const;
    int getStringForNote(uint8_t note) const;

    // The number of strings whose open notes are held here.
    int getNumStringsHeld() const { return stringCount < maxStrings ? stringCount : maxStrings; }

    bool operator==(const Tuning& other) const;
    bool operator!=(const Tuning& other) const { return !(*this == other); }

    uint8_t stringCount = 6;
    uint8_t openNotes[maxStrings] = {40, 45, 50, 55, 59, 64, 69};
    uint8_t capo = 0;
    int8_t transpose = 0;
    uint8_t fixedVelocity = 0; // 0: every note plays with its own velocity
};

static_assert(sizeof(Tuning) == 11, "a tuning is stored and copied as 11 bytes");
