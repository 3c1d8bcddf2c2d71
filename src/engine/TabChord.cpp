/*
 * Copies chords deeply: each note is duplicated into a new TabNote, then copyFieldsFrom copies the
 * plain fields.
 */
#include "engine/TabChord.h"

TabChord::TabChord(const TabChord& other)
{
    notes.ensureStorageAllocated(other.notes.size());
    for (const auto* note : other.notes)
        notes.add(new TabNote(*note));

    copyFieldsFrom(other);
}

TabChord& TabChord::operator=(const TabChord& other)
{
    // Without this check, clearing the notes would empty the source before its notes are copied.
    if (this == &other)
        return *this;

    notes.clear();
    for (const auto* note : other.notes)
        notes.add(new TabNote(*note));

    copyFieldsFrom(other);
    return *this;
}

void TabChord::copyFieldsFrom(const TabChord& other)
{
    kind = other.kind;
    time = other.time;
    value = other.value;
    flagByte = other.flagByte;
    chordName = other.chordName;
    barByte = other.barByte;
    handPosition = other.handPosition;
    key = other.key;
    spareByte = other.spareByte;
    tuning = other.tuning;
}
