/*
 * Builds a tuning from a list of open notes and maps a note back to a string and fret; both
 * lookups share one search, and equality compares all 11 bytes.
 */
#include "recognition/Tuning.h"

#include <cstring>

Tuning::Tuning(const std::vector<int>& openStringNotes)
{
    if (openStringNotes.empty())
        return;

    const size_t count = openStringNotes.size() < (size_t)maxStrings ? openStringNotes.size() : maxStrings;
    stringCount = (uint8_t)count;
    openNotes[0] = (uint8_t)openStringNotes[0];

    // Slots past the string count are still filled, so equality sees them: {40, 45} gives count 2
    // and notes 40 45 50 55 60 65 70.
    for (size_t i = 1; i < (size_t)maxStrings; ++i)
        openNotes[i] =
            i < openStringNotes.size() ? (uint8_t)openStringNotes[i] : (uint8_t)(openNotes[i - 1] + 5);
}

namespace
{
struct FretPosition
{
    int string;
    uint8_t fret;
};

FretPosition findPosition(const Tuning& tuning, uint8_t note)
{
    const int strings = tuning.getNumStringsHeld();
    uint8_t lowest = 255;

    for (int i = 0; i < strings; ++i)
    {
        const auto open = (uint8_t)(tuning.openNotes[i] + tuning.capo);
        if (open < lowest)
            lowest = open;
    }

    if (note < lowest)
        return {0, 0};

    // Takes the last-indexed string whose sounding open note lies at or below the note: with the
    // default tuning, note 52 passes 64, 59 and 55, stops at 50 and gives string 3, fret 2.
    for (int i = strings - 1; i >= 0; --i)
    {
        const auto open = (uint8_t)(tuning.openNotes[i] + tuning.capo);
        if (open <= note)
            return {i, (uint8_t)(note - open)};
    }

    return {0, 0};
}
} // namespace

uint8_t Tuning::getFretForNote(uint8_t note) const
{
    return findPosition(*this, note).fret;
}

int Tuning::getStringForNote(uint8_t note) const
{
    return findPosition(*this, note).string;
}

bool Tuning::operator==(const Tuning& other) const
{
    return std::memcmp(this, &other, sizeof(Tuning)) == 0;
}
