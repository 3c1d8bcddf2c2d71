#pragma once

#include <cfloat>
#include <cstdint>
#include <vector>

struct NoteTrack;

// Finds the cheapest way to lay a set of notes on the six strings, lowest note on the lowest string used:
// every placement that keeps the notes in ascending order on different strings is tried (the six lowest
// notes when there are six or more), and a placement replaces the best one only when strictly cheaper.
//
// Threading: a working object of one assignment on the audio thread; allocates nothing.
class StringAssigner
{
public:
    static constexpr int strings = 6;
    static constexpr int32_t offsets[strings] = {0, 5, 10, 15, 19, 24};

    // notes: count distinct MIDI notes, ascending. Fills placement (a note or -1 per string); returns its
    // cost.
    float assign(const int* notes, int count, int32_t* placement);

    static float cost(const int32_t* placement);
    float tryPlacement(const int32_t* candidate);

    float placeOne(const int* notes) { return placeNotes(notes, 1); }
    float placeTwo(const int* notes) { return placeNotes(notes, 2); }
    float placeThree(const int* notes) { return placeNotes(notes, 3); }
    float placeFour(const int* notes) { return placeNotes(notes, 4); }
    float placeFive(const int* notes) { return placeNotes(notes, 5); }

private:
    // Occupied strings enumerated with the first string falling fastest outermost: for two notes
    // 4 5, 3 5, 3 4, 2 5, ... 0 1.
    float placeNotes(const int* notes, int count);
    void placeFrom(const int* notes, int index, int count, int lowestString, int32_t* candidate);

    float bestCost = FLT_MAX;
    int32_t* best = nullptr;
};

// Gives every unfinished track the string of its note in the cheapest placement of their distinct notes;
// tracks whose note is left out keep their string.
void assignStrings(std::vector<NoteTrack>& tracks);
