#pragma once

#include <cstdint>
#include <vector>

// The left hand's grip over four neighbouring frets of a six-string neck, copied by value (33 bytes).
// Each string has five cells: cell 0 is the open string, cells 1 to 4 the frets base to base + 3.
struct GripWindow
{
    static constexpr int numStrings = 6;
    static constexpr int numCells = 5;
    static constexpr uint8_t empty = 255;   // cell not in use
    static constexpr uint8_t pressed = 254; // in use, no finger given yet
    static constexpr uint8_t open = 0;      // an open string (cell 0), no finger

    GripWindow();

    uint8_t& cell(int string, int index) { return cells[string * numCells + index]; }
    uint8_t cell(int string, int index) const { return cells[string * numCells + index]; }
    bool isUsed(int string, int index) const { return cell(string, index) != empty; }

    // Moves the fretted cells of every string up (n > 0) or down (n < 0) by |n| cells; the base becomes
    // base - n. Refused, with nothing changed, when a cell in use would be pushed out.
    bool shift(int n);

    // Marks the string and fret as pressed, placing or moving the window when needed. A fret above the
    // window is refused; one at most three below its base moves the window down when the frets that then
    // fall out are free. Strings outside the neck and frets above 127 are refused.
    bool markNote(int string, int fret);

    // markNote, then clears all fingers (and any barre); true when the hand can still finger the window.
    bool placeNote(int string, int fret);

    // placeNote, refused when the string is already in use for another fret.
    bool addNote(int string, int fret);

    // Strings with two or more cells in use: the sum of their cells in use - 1.
    int countExtraCells() const;

    uint8_t cells[numStrings * numCells];
    int8_t base = 0;         // fret of cell 1; 0 = not placed yet
    uint8_t barreCell = 0;   // cell 1 to 4 held by a barre; 0 = no barre
    uint8_t barreFinger = 0; // finger 1 to 4 of the barre; 0 = none
};

static_assert(sizeof(GripWindow) == 33, "a grip window is a 33-byte value");

// Gives fingers 1 to 4, from the lowest fret up, to the pressed cells of the window, starting with
// firstFinger; a column of two or more pressed cells with nothing lower beneath it may take one finger
// as a barre. Every complete placement is appended to result (when given). Unless checkOnly, the
// alternatives are explored too: a two-cell column without the barre, and skipping a finger after a used
// fret. Answers whether the straight placement succeeded.
bool enumerateFingerings(const GripWindow& window, int firstFinger, std::vector<GripWindow>* result,
                         bool barreAllowed, bool checkOnly);

// How far the hand moves from placement a to placement b: 0.1, plus up to 1 for the index finger's
// position, 2 for every finger not held on the same string and fret in both, and up to 2 for a barre
// that is made, moved or released.
float fingeringTransitionCost(const GripWindow& a, const GripWindow& b);
