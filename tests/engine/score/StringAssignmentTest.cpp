#include "SongModelFixtures.h"

#include "engine/score/ChordNotes.h"
#include "engine/score/PlayableGrip.h"
#include "engine/score/StringAssignment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace songtest;

namespace
{
std::vector<int> pitchesOf(const TabChord& chord)
{
    std::vector<int> pitches;
    for (const auto* n : chord.notes)
        pitches.push_back(pitchOfNote(chord.tuning, *n));
    return pitches;
}

TabChord chordAt(std::initializer_list<Place> places)
{
    TabChord c;
    for (const auto& p : places)
        c.notes.add(new TabNote(note(p.stringIndex, p.fret)));
    return c;
}
} // namespace

TEST(StringAssignment, PositionsOfPitchListsEveryStringWithinTwentyTwoFrets)
{
    TabChord c;
    std::vector<TabNote> positions;
    positionsOfPitch(c, 64, positions);

    const std::vector<std::pair<int, int>> expected{{1, 19}, {2, 14}, {3, 9}, {4, 5}, {5, 0}};
    ASSERT_EQ(positions.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(positions[i].stringIndex, expected[i].first);
        EXPECT_EQ(positions[i].fret, expected[i].second);
        EXPECT_EQ(positions[i].velocity, 0);
    }

    c.tuning.capo = 2;
    positions.clear();
    positionsOfPitch(c, 64, positions);
    // With a capo of 2 the lowest string reaches 64 at fret 22 and the top string no longer can.
    ASSERT_EQ(positions.size(), 5u);
    EXPECT_EQ(positions.front().stringIndex, 0);
    EXPECT_EQ(positions.front().fret, 22);
    EXPECT_EQ(positions.back().stringIndex, 4);
    EXPECT_EQ(positions.back().fret, 3);
}

TEST(StringAssignment, FitToPlayableGripPlacesPitchesInStringOrder)
{
    struct Case
    {
        std::vector<int> pitches;
        std::vector<std::pair<int, int>> expected; // string, fret per note, in note order
    };
    const Case cases[] = {
        {{40, 47, 52}, {{0, 0}, {1, 2}, {2, 2}}},
        // The notes keep their order and take the strings in ascending order, so the first note now
        // sounds 40.
        {{52, 40, 47}, {{0, 0}, {1, 2}, {2, 2}}},
        {{45, 52, 57, 61, 64}, {{1, 0}, {2, 2}, {3, 2}, {4, 2}, {5, 0}}},
    };

    for (const auto& c : cases)
    {
        TabChord chord;
        int velocity = 10;
        for (int pitch : c.pitches)
        {
            auto n = note(0, pitch - 40, velocity++);
            n.finger = 3;
            chord.notes.add(new TabNote(n));
        }

        ASSERT_TRUE(fitToPlayableGrip(chord));
        ASSERT_EQ(chord.notes.size(), (int)c.expected.size());
        for (int i = 0; i < chord.notes.size(); ++i)
        {
            EXPECT_EQ(chord.notes[i]->stringIndex, c.expected[(size_t)i].first) << "note " << i;
            EXPECT_EQ(chord.notes[i]->fret, c.expected[(size_t)i].second) << "note " << i;
            EXPECT_EQ(chord.notes[i]->velocity, 10 + i) << "other fields stay with the note";
            EXPECT_EQ(chord.notes[i]->finger, 3);
        }
    }
}

TEST(StringAssignment, FitToPlayableGripRefusesWhatOneHandCannotHold)
{
    auto seven = chordOfPitches({40, 45, 50, 55, 59, 64, 69});
    const auto before = pitchesOf(seven);
    EXPECT_FALSE(fitToPlayableGrip(seven));
    EXPECT_EQ(seven.notes.size(), 7);
    EXPECT_EQ(pitchesOf(seven), before);

    // 41 only fits on string 0 (fret 1), 80 needs fret 16 or more: every assignment spans too far.
    auto wide = chordAt({{0, 1}, {5, 16}});
    EXPECT_FALSE(fitToPlayableGrip(wide));
    EXPECT_EQ(wide.notes[0]->fret, 1);
    EXPECT_EQ(wide.notes[1]->stringIndex, 5);
    EXPECT_EQ(wide.notes[1]->fret, 16);
}

// Dropping pitches is only a way to search: when no grip fits in the end, every note is still there.
TEST(StringAssignment, FailedFitKeepsEveryNote)
{
    TabChord cases[] = {
        chordOfPitches({41, 80, 30}), // 30 cannot be placed; 41 and 80 then span more than one hand
        chordOfPitches({30}),         // nothing can be placed at all
    };
    for (auto& chord : cases)
    {
        std::vector<std::pair<int, int>> before;
        for (const auto* n : chord.notes)
            before.emplace_back(n->stringIndex, n->fret);

        EXPECT_FALSE(fitToPlayableGrip(chord));
        ASSERT_EQ(chord.notes.size(), (int)before.size());
        for (int i = 0; i < chord.notes.size(); ++i)
        {
            EXPECT_EQ(chord.notes[i]->stringIndex, before[(size_t)i].first) << "note " << i;
            EXPECT_EQ(chord.notes[i]->fret, before[(size_t)i].second) << "note " << i;
        }
    }
}

TEST(StringAssignment, FitToPlayableGripDropsPitchesThatCannotBePlaced)
{
    // Pitch 30 lies below the lowest string: the lowest pitch and the last note go.
    auto chord = chordOfPitches({40, 30});
    ASSERT_TRUE(fitToPlayableGrip(chord));
    ASSERT_EQ(chord.notes.size(), 1);
    EXPECT_EQ(pitchOfNote(chord.tuning, *chord.notes[0]), 40);
}

// Pitches that cannot all be placed are dropped lowest first; the rest keep sounding.
TEST(StringAssignment, FitToPlayableGripKeepsPitchesAndSpan)
{
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round)
    {
        TabChord chord;
        const int count = 1 + (int)(random() % 5);
        for (int i = 0; i < count; ++i)
        {
            const int s = (int)(random() % 6);
            chord.notes.add(new TabNote(note(s, (int)(random() % 6))));
        }

        auto expected = pitchesOf(chord);
        if (!fitToPlayableGrip(chord))
            continue;

        auto actual = pitchesOf(chord);
        std::sort(expected.begin(), expected.end());
        std::sort(actual.begin(), actual.end());
        ASSERT_LE(actual.size(), expected.size());
        expected.erase(expected.begin(), expected.begin() + (long)(expected.size() - actual.size()));
        ASSERT_EQ(actual, expected) << "round " << round;

        int low = 99, high = -1;
        std::vector<int> strings;
        for (const auto* n : chord.notes)
        {
            strings.push_back(n->stringIndex);
            if (n->fret > 0)
            {
                low = std::min(low, (int)n->fret);
                high = std::max(high, (int)n->fret);
            }
        }
        EXPECT_TRUE(high < 0 || high - low <= 4) << "round " << round;
        EXPECT_TRUE(std::is_sorted(strings.begin(), strings.end()));
        EXPECT_EQ(std::adjacent_find(strings.begin(), strings.end()), strings.end()) << "one note per string";
    }
}

TEST(StringAssignment, EnumerationCostsFollowTheReferenceChord)
{
    TabChord chord;
    auto reference = chordAt({{2, 2}});
    std::vector<uint8_t> pitches{52};
    StringAssignment empty;
    empty.fill(freeString);

    AssignmentsByCost plain;
    enumerateStringAssignments(plain, pitches, 1, empty, nullptr, 0.0f, chord);
    // 52 on strings 0 (fret 12), 1 (7) and 2 (2); string 3 would need fret -3. A single note has no span.
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_EQ(plain.begin()->first, 2.0f);
    EXPECT_EQ(plain.begin()->second[2], 2);
    EXPECT_EQ(plain.count(7.0f), 1u);
    EXPECT_EQ(plain.count(12.0f), 1u);

    // Two notes 6 or more frets apart pay for the span: 40 open and 52 on string 0 or 1.
    AssignmentsByCost spread;
    std::vector<uint8_t> two{40, 57};
    enumerateStringAssignments(spread, two, 2, empty, nullptr, 0.0f, chord);
    EXPECT_EQ(spread.count(12.0f + 12.0f), 1u) << "57 at fret 12 of string 1 next to the open string 0";
    EXPECT_EQ(spread.count(2.0f), 1u) << "57 at fret 2 of string 3";

    AssignmentsByCost nearFret;
    enumerateStringAssignments(nearFret, pitches, 1, empty, &reference, 7.0f, chord);
    // (7 - fret)^2, and the place the reference chord holds is 100 cheaper.
    EXPECT_EQ(nearFret.count(0.0f), 1u);
    EXPECT_EQ(nearFret.count(25.0f - 100.0f), 1u);
    EXPECT_EQ(nearFret.begin()->second[2], 2);
}

TEST(StringAssignment, HandPosition)
{
    struct Case
    {
        std::vector<int> frets;
        int expected;
    };
    const Case cases[] = {{{}, 0}, {{0, 5}, 5}, {{0, 3}, 0}, {{0, 0}, 0}, {{2, 3}, 2}, {{7, 0, 9}, 7}};

    for (const auto& c : cases)
    {
        TabChord chord;
        int s = 0;
        for (int fret : c.frets)
            chord.notes.add(new TabNote(note(s++, fret)));
        EXPECT_EQ(handPosition(chord), c.expected) << "first fret " << (c.frets.empty() ? -1 : c.frets[0]);
    }
}

TEST(StringAssignment, FretsByStringAndFretOnString)
{
    auto chord = chordAt({{1, 3}, {1, 5}, {4, 0}, {9, 2}});
    const auto frets = fretsByString(chord);
    const StringAssignment expected{{freeString, 3, freeString, freeString, 0, freeString}};
    EXPECT_EQ(frets, expected);

    StringAssignment assignment;
    assignment.fill(freeString);
    EXPECT_TRUE(fretOnString(chord, 0, 63, assignment));
    EXPECT_EQ(assignment[0], 23);
    EXPECT_FALSE(fretOnString(chord, 0, 64, assignment)) << "fret 24 is out of reach";
    EXPECT_FALSE(fretOnString(chord, 3, 54, assignment)) << "below the open string";
    EXPECT_FALSE(fretOnString(chord, 6, 70, assignment));
    EXPECT_EQ(assignment[3], freeString);
}

TEST(StringAssignment, ReassignStringsMovesNotesToTheHighestString)
{
    auto chord = chordAt({{0, 9}, {0, 24}, {2, 0}});
    chord.notes[2]->velocity = 77;
    reassignStrings(chord);

    EXPECT_EQ(chord.notes[0]->stringIndex, 1); // 49 on the A string
    EXPECT_EQ(chord.notes[0]->fret, 4);
    EXPECT_EQ(chord.notes[1]->stringIndex, 5); // 64: the open top string
    EXPECT_EQ(chord.notes[1]->fret, 0);
    EXPECT_EQ(chord.notes[2]->stringIndex, 2);
    EXPECT_EQ(chord.notes[2]->velocity, 77);
}

TEST(StringAssignment, PlacePitch)
{
    struct Case
    {
        std::vector<Place> existing;
        int pitch;
        int expectedString;
        int expectedFret;
    };
    const Case cases[] = {
        {{{2, 5}}, 55, 2, 5},   // on an existing note
        {{{0, 12}}, 59, 4, 0},  // open string
        {{{0, 12}}, 56, 1, 11}, // nearest by string and fret distance (1 + 1)
        {{}, 47, 0, 0},         // no notes: nothing to be near
    };

    for (const auto& c : cases)
    {
        TabChord chord;
        for (const auto& p : c.existing)
            chord.notes.add(new TabNote(note(p.stringIndex, p.fret)));

        TabNote out;
        out.velocity = 99;
        placePitch(chord, out, c.pitch);
        EXPECT_EQ(out.stringIndex, c.expectedString) << "pitch " << c.pitch;
        EXPECT_EQ(out.fret, c.expectedFret) << "pitch " << c.pitch;
        EXPECT_EQ(out.velocity, 0);
    }
}

TEST(StringAssignment, FillInnerString)
{
    struct Case
    {
        std::vector<Place> notes;
        int root;
        std::vector<std::pair<int, int>> added;
    };
    const Case cases[] = {
        // x3x01x: the open-C shape gets its E on string 2.
        {{{1, 3}, {3, 0}, {4, 1}}, 0, {{2, 2}}},
        // Strings 0 and 1 free, 2 used, 3 free, 4 used: the root A goes on string 3.
        {{{2, 2}, {4, 1}}, 9, {{3, 2}}},
        // Strings 0 and 1 free, 2 and 3 free: nothing to fill between.
        {{{4, 2}, {5, 2}}, 9, {}},
        // String 0 used, 1 free, 2 used: string 1 takes the fifth (E) when no root lies within reach.
        {{{0, 5}, {2, 7}}, 9, {{1, 7}}},
    };

    for (const auto& c : cases)
    {
        TabChord chord;
        for (const auto& p : c.notes)
            chord.notes.add(new TabNote(note(p.stringIndex, p.fret)));
        chord.chordName = (int16_t)c.root;

        fillInnerString(chord);
        ASSERT_EQ(chord.notes.size(), (int)(c.notes.size() + c.added.size())) << "root " << c.root;
        for (size_t i = 0; i < c.added.size(); ++i)
        {
            const auto& added = *chord.notes[(int)(c.notes.size() + i)];
            EXPECT_EQ(added.stringIndex, c.added[i].first);
            EXPECT_EQ(added.fret, c.added[i].second);
            EXPECT_EQ(added.velocity, 30);
        }
    }
}
