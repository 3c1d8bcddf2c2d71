/*
 * Keeps a hand grip as a grid of six strings by five cells over a base fret, and tests whether
 * fingers 1 to 4 can press it. markNote fits each new fret into four neighbouring frets, sliding
 * the window with shift when needed. placeNote and addNote then clear the fingers and ask
 * enumerateFingerings for a placement. fingeringTransitionCost compares two fingered windows by
 * where each finger and barre lies.
 */
#include "engine/score/GripWindow.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

GripWindow::GripWindow()
{
    std::memset(cells, empty, sizeof(cells));
}

bool GripWindow::shift(int n)
{
    if (n == 0)
        return true;

    const int m = std::abs(n);
    for (int s = 0; s < numStrings; ++s)
        for (int c = 1; c < numCells; ++c)
        {
            // Cells that leave: when moving up by m, those above 4 - m; when moving down, cells 1
            // to m. Cell 0 (open) never moves.
            const bool pushedOut = n > 0 ? c > 4 - m : c <= m;
            if (pushedOut && isUsed(s, c))
                return false;
        }

    for (int s = 0; s < numStrings; ++s)
    {
        if (n > 0)
        {
            for (int c = 4; c >= 1; --c)
                cell(s, c) = c - m >= 1 ? cell(s, c - m) : empty;
        }
        else
        {
            for (int c = 1; c <= 4; ++c)
                cell(s, c) = c + m <= 4 ? cell(s, c + m) : empty;
        }
    }

    // Frets stay put: with base 5 and a note in cell 1, shift(2) moves it to cell 3 and sets base
    // 3, still fret 5.
    base = (int8_t)(base - n);
    return true;
}

bool GripWindow::markNote(int string, int fret)
{
    if (string < 0 || string >= numStrings || fret < 0 || fret > 127)
        return false;

    if (fret == 0)
    {
        cell(string, 0) = pressed;
        return true;
    }

    if (base == 0)
    {
        base = (int8_t)fret;
        cell(string, 1) = pressed;
        return true;
    }

    if (fret < base || fret > base + 3)
    {
        int low = fret, high = fret;
        bool any = false;
        for (int s = 0; s < numStrings; ++s)
            for (int c = 1; c < numCells; ++c)
                if (isUsed(s, c))
                {
                    const int f = base + c - 1;
                    low = any ? std::min(low, f) : f;
                    high = any ? std::max(high, f) : f;
                    any = true;
                }

        // Refused when the used frets and the new one lie more than three frets apart.
        if (any && (high - std::min(low, fret) > 3 || std::max(high, fret) - low > 3))
            return false;
        // A fret above base + 3 is more than 3 away and is refused. So only a fret up to three
        // below the base shifts the window, and it becomes the new base: base 5 with fret 3 calls
        // shift(2).
        if (std::abs(base - fret) > 3 || !shift(base - fret))
            return false;
    }

    cell(string, 1 + fret - base) = pressed;
    return true;
}

bool GripWindow::placeNote(int string, int fret)
{
    if (!markNote(string, fret))
        return false;

    // Resets every finger, open cells to open and fretted ones to pressed, before trying start
    // fingers 1 to 4.
    for (int s = 0; s < numStrings; ++s)
    {
        if (isUsed(s, 0))
            cell(s, 0) = open;
        for (int c = 1; c < numCells; ++c)
            if (isUsed(s, c))
                cell(s, c) = pressed;
    }
    barreCell = 0;
    barreFinger = 0;

    // fingerFrom works on its own copy, so the window keeps its cells as pressed; only success is
    // learned.
    for (int finger = 1; finger <= 4; ++finger)
        if (enumerateFingerings(*this, finger, nullptr, true, true))
            return true;
    return false;
}

bool GripWindow::addNote(int string, int fret)
{
    if (string < 0 || string >= numStrings)
        return false;
    // An open string refuses a fretted note, and a fretted string refuses any other fret; the same
    // note again is accepted.
    if (isUsed(string, 0) && fret != 0)
        return false;
    for (int c = 1; c < numCells; ++c)
        if (isUsed(string, c) && base + c - 1 != fret)
            return false;
    return placeNote(string, fret);
}

int GripWindow::countExtraCells() const
{
    int extra = 0;
    for (int s = 0; s < numStrings; ++s)
    {
        int used = 0;
        for (int c = 0; c < numCells; ++c)
            used += isUsed(s, c) ? 1 : 0;
        if (used >= 2)
            extra += used - 1;
    }
    return extra;
}

namespace
{
int countUsed(const GripWindow& w, int column)
{
    int used = 0;
    for (int s = 0; s < GripWindow::numStrings; ++s)
        used += w.isUsed(s, column) ? 1 : 0;
    return used;
}

// A barre lies across the strings from the column's first used string up: nothing lower may sound there.
bool canLayBarre(const GripWindow& w, int column)
{
    int first = 0;
    while (!w.isUsed(first, column))
        ++first;
    for (int s = first; s < GripWindow::numStrings; ++s)
        for (int c = 0; c < column; ++c)
            if (w.isUsed(s, c))
                return false;
    return true;
}

bool fingerFrom(GripWindow w, int column, int finger, std::vector<GripWindow>* result, bool barreAllowed,
                bool checkOnly)
{
    for (int c = column; c < GripWindow::numCells; ++c)
    {
        const int used = countUsed(w, c);
        // A barre needs two or more cells in the column, no earlier barre, and free lower columns
        // on its strings.
        if (used >= 2 && barreAllowed && w.barreCell == 0 && canLayBarre(w, c))
        {
            // Besides the barre, a two-cell column is also explored with separate fingers, with
            // barres then disallowed.
            if (!checkOnly && used == 2)
                fingerFrom(w, c, finger, result, false, false);

            if (finger > 4)
                return false;
            w.barreCell = (uint8_t)c;
            w.barreFinger = (uint8_t)finger;
            for (int s = 0; s < GripWindow::numStrings; ++s)
                if (w.cell(s, c) == GripWindow::pressed)
                    w.cell(s, c) = (uint8_t)finger;
            ++finger;
        }
        else
        {
            for (int s = 0; s < GripWindow::numStrings; ++s)
                if (w.cell(s, c) == GripWindow::pressed)
                {
                    if (finger > 4)
                        return false;
                    w.cell(s, c) = (uint8_t)finger++;
                }
        }

        // After a used column, an empty column c > 1 also opens the branch that leaves one finger
        // out.
        if (!checkOnly && used == 0 && c > 1 && countUsed(w, c - 1) > 0 && finger < 4)
            fingerFrom(w, c + 1, finger + 1, result, barreAllowed, false);
    }

    if (result != nullptr)
        result->push_back(w);
    return true;
}

struct FingerSpot
{
    bool placed = false;
    int fret = 0;
    int string = 0;
};

// Where each finger 1 to 4 presses: the last cell holding it, in string order, then cell order.
void locateFingers(const GripWindow& w, FingerSpot (&spots)[5])
{
    for (int s = 0; s < GripWindow::numStrings; ++s)
        for (int c = 1; c < GripWindow::numCells; ++c)
        {
            const int f = w.cell(s, c);
            if (f >= 1 && f <= 4)
                spots[f] = {true, w.base + c - 1, s};
        }
}

// The index finger's fret: the lowest placed finger k at fret f gives f - (k - 1), so finger 3 at
// fret 7 gives 5; -10 when no finger is placed.
int indexPosition(const FingerSpot (&spots)[5])
{
    for (int k = 1; k <= 4; ++k)
        if (spots[k].placed)
            return spots[k].fret - (k - 1);
    return -10;
}

// One window holds a barre, the other not: cheaper when the other still holds that finger at the barre's
// fret.
float barreReleaseCost(const GripWindow& withBarre, const FingerSpot (&otherSpots)[5])
{
    const FingerSpot& spot = otherSpots[withBarre.barreFinger];
    const int barreFret = withBarre.base + withBarre.barreCell - 1;
    return spot.placed && spot.fret == barreFret ? 1.0f : 2.0f;
}
} // namespace

bool enumerateFingerings(const GripWindow& window, int firstFinger, std::vector<GripWindow>* result,
                         bool barreAllowed, bool checkOnly)
{
    return fingerFrom(window, 1, firstFinger, result, barreAllowed, checkOnly);
}

float fingeringTransitionCost(const GripWindow& a, const GripWindow& b)
{
    FingerSpot spotsA[5], spotsB[5];
    locateFingers(a, spotsA);
    locateFingers(b, spotsB);

    // Index positions 5 and 7 give min(2, 1) + 0.1 = 1.1.
    float cost = (float)std::min(std::abs(indexPosition(spotsA) - indexPosition(spotsB)), 1) + 0.1f;

    for (int f = 1; f <= 4; ++f)
    {
        const FingerSpot& x = spotsA[f];
        const FingerSpot& y = spotsB[f];
        // A finger absent from both also adds 2: two windows, each with only finger 1 at the same
        // place, cost 0.1 + 6 = 6.1.
        if (!(x.placed && y.placed && x.fret == y.fret && x.string == y.string))
            cost += 2.0f;
    }

    const bool barreA = a.barreCell != 0 && a.barreFinger >= 1 && a.barreFinger <= 4;
    const bool barreB = b.barreCell != 0 && b.barreFinger >= 1 && b.barreFinger <= 4;
    if (barreA && barreB)
    {
        // Compares the index position each barre implies: its fret minus barreFinger - 1.
        if (a.base + a.barreCell - a.barreFinger != b.base + b.barreCell - b.barreFinger)
            cost += a.barreFinger == b.barreFinger ? 1.0f : 2.0f;
    }
    else if (barreA)
    {
        cost += barreReleaseCost(a, spotsB);
    }
    else if (barreB)
    {
        cost += barreReleaseCost(b, spotsA);
    }
    return cost;
}
