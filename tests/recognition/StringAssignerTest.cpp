/*
 * Checks how StringAssigner places notes, given in ascending order, onto six strings, and how
 * assignStrings hands those places to note tracks. assign writes a note or -1 into each of six
 * placement entries and returns a cost. That cost must match what the static cost function
 * computes for the finished placement. For a single note, that cost is the square of the note's
 * distance from its string's offset.
 */
#include "recognition/StringAssigner.h"
#include "recognition/NoteTrack.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct PlacementCase
{
    const char* name;
    std::vector<int> notes;
    std::vector<int32_t> expected;
};

TEST(StringAssigner, PlacesNotesOnTheCheapestAscendingStrings)
{
    // Notes occupy strings in ascending order and the cheapest such placement wins. A tie keeps
    // the string tried first, and notes past the sixth are left out. So 40 alone goes to the top
    // string, where it costs less than at the bottom.
    const PlacementCase cases[] = {
        {"one low note goes to the top string", {40}, {-1, -1, -1, -1, -1, 40}},
        {"two notes on the two top strings", {45, 52}, {-1, -1, -1, -1, 45, 52}},
        {"standard tuning lands on its own strings", {40, 45, 50, 55, 59, 64}, {40, 45, 50, 55, 59, 64}},
        {"seven notes: the lowest six in order", {30, 31, 32, 60, 61, 62, 90}, {30, 31, 32, 60, 61, 62}},
        {"a very low note takes the string with the nearest offset", {10}, {-1, -1, 10, -1, -1, -1}},
        {"equal cost keeps the first tried (string 4 before 3)", {17}, {-1, -1, -1, -1, 17, -1}},
        {"three low notes spread to their offsets", {0, 5, 10}, {0, 5, 10, -1, -1, -1}},
        {"five notes leave one string empty", {40, 41, 42, 43, 44}, {-1, 40, 41, 42, 43, 44}},
    };

    for (const PlacementCase& c : cases)
    {
        // Seeded with 7, so the test shows that every entry, used or not, gets overwritten.
        int32_t placement[6] = {7, 7, 7, 7, 7, 7};
        StringAssigner assigner;
        const float cost = assigner.assign(c.notes.data(), (int)c.notes.size(), placement);
        EXPECT_EQ(std::vector<int32_t>(placement, placement + 6), c.expected) << c.name;
        // The returned cost must be the placement's own cost, not a partial figure left over from
        // the search.
        EXPECT_EQ(cost, StringAssigner::cost(placement)) << c.name;
    }
}

TEST(StringAssigner, NoNotesGiveAnEmptyPlacementAtNoCost)
{
    int32_t placement[6] = {7, 7, 7, 7, 7, 7};
    StringAssigner assigner;
    // A null note pointer is accepted when the count is zero.
    EXPECT_EQ(assigner.assign(nullptr, 0, placement), 0.0f);
    for (int32_t entry : placement)
        EXPECT_EQ(entry, -1);
}

TEST(StringAssigner, CostSquaresTheNoteAgainstTheStringOffset)
{
    const int32_t lowOnBottom[6] = {40, -1, -1, -1, -1, -1};
    const int32_t lowOnTop[6] = {-1, -1, -1, -1, -1, 40};
    // 1600 is 40 squared, so the bottom string's offset is 0; 256 is 16 squared, the distance from
    // 40 to the top string's offset.
    EXPECT_EQ(StringAssigner::cost(lowOnBottom), 1600.0f);
    EXPECT_EQ(StringAssigner::cost(lowOnTop), 256.0f);
}

NoteTrack trackOn(int note, int stringIndex, bool finished = false)
{
    NoteTrack t;
    t.record.note = note;
    t.record.stringIndex = stringIndex;
    t.finished = finished;
    return t;
}

TEST(StringAssignment, UnfinishedTracksGetTheirStringsAndTheRestKeepTheirs)
{
    // Only unfinished tracks are re-placed, even one that already holds a string, such as the 52
    // on string 0. The two unfinished notes then follow the two-note case: 45 on string 4 and 52
    // on string 5.
    std::vector<NoteTrack> tracks = {trackOn(45, -1), trackOn(52, 0), trackOn(47, 3, true)};
    assignStrings(tracks);
    EXPECT_EQ(tracks[0].record.stringIndex, 4);
    EXPECT_EQ(tracks[1].record.stringIndex, 5);
    EXPECT_EQ(tracks[2].record.stringIndex, 3) << "a finished track is not re-placed";
}

TEST(StringAssignment, SeventhNoteKeepsItsStringAndEqualNotesShareOne)
{
    std::vector<NoteTrack> tracks;
    for (int n : {40, 45, 50, 55, 59, 64})
        tracks.push_back(trackOn(n, -1));
    tracks.push_back(trackOn(69, -1));
    // This unfinished duplicate of 45 joins the string chosen for the first 45, overriding its
    // stored 2, instead of competing for a string of its own.
    tracks.push_back(trackOn(45, 2));
    assignStrings(tracks);

    for (int s = 0; s < 6; ++s)
        EXPECT_EQ(tracks[(size_t)s].record.stringIndex, s);
    EXPECT_EQ(tracks[6].record.stringIndex, -1) << "beyond the sixth note nothing is placed";
    EXPECT_EQ(tracks[7].record.stringIndex, 1) << "the same note shares its string";
}
} // namespace
