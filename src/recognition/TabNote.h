#pragma once

#include <cstdint>
#include <map>
#include <memory>

// One note in tablature terms. A value type: every copy owns its own copy of the property map.
struct TabNote
{
    using Properties = std::map<int, int>;

    TabNote() = default;
    TabNote(const TabNote& other);
    TabNote& operator=(const TabNote& other);
    TabNote(TabNote&&) noexcept = default;
    TabNote& operator=(TabNote&&) noexcept = default;
    ~TabNote() = default;

    int32_t time = 0;        // start in milliseconds (0 for live events)
    uint8_t stringIndex = 0; // 0 = lowest string
    uint8_t fret = 0;
    uint8_t velocity = 0;                   // 0 marks a note-off
    uint8_t kind = 0;                       // recognised notes carry 4
    uint8_t tieCount = 0;                   // following chords over which the note is held
    uint8_t finger = 0;                     // fretting finger 0 to 4
    int32_t duration = 0;                   // length in milliseconds
    std::unique_ptr<Properties> properties; // free annotation pairs, or none
};
