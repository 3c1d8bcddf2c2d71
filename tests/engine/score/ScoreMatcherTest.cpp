/*
 * Exercises the score matcher: matchNotes pairing an expected chord's notes with a played chord's
 * notes and recording the result in MatchLists, nearestChord choosing a note chord by time,
 * AbsoluteMatcher searching a track near a played time, Track turning unexplained onsets into
 * onset chords and collecting chords by time, and StoppingMatcher following a clock through a
 * track. Each test checks the matched marks left on notes as well as the returned counts, because
 * a mark makes a note spent for later matching.
 */
#include "SongModelFixtures.h"

#include "engine/score/ChordNotes.h"
#include "engine/score/ScoreMatcher.h"

#include <gtest/gtest.h>

using namespace songtest;

namespace
{
// Counts notes carrying the matched mark, which matchNotes sets on both the expected and the
// played side.
int matchedCount(const TabChord& chord)
{
    int count = 0;
    for (const auto* n : chord.notes)
        count += isMatched(*n) ? 1 : 0;
    return count;
}

// Sets every non-note field away from its default, so the first test can see which fields
// matchNotes copies into the matched chord and which it resets.
TabChord expectedChord(std::initializer_list<Place> places)
{
    TabChord c;
    c.time = 1234;
    c.chordName = 9;
    c.barByte = 10;
    c.key = 3;
    c.value = 0.5f;
    c.tuning.capo = 1;
    for (const auto& p : places)
        c.notes.add(new TabNote(note(p.stringIndex, p.fret)));
    return c;
}
} // namespace

// Marks persist across calls, so a second played chord with the same pitches finds every expected
// note spent and adds nothing to matchedChords.
TEST(ScoreMatcher, MatchNotesPairsEachNoteOnce)
{
    auto expected = expectedChord({{0, 3}, {1, 2}, {2, 0}});
    auto played = chordOfPitches({44, 48, 51}); // capo 1 on the track chord: 44, 48, 51
    MatchLists lists;

    EXPECT_EQ(matchNotes(expected, played, lists), 3);
    EXPECT_EQ(matchedCount(expected), 3);
    EXPECT_EQ(matchedCount(played), 3);
    ASSERT_EQ(lists.matchedChords.size(), 1u);

    const auto& matched = lists.matchedChords[0];
    EXPECT_EQ(matched.kind, 0);
    EXPECT_EQ(matched.time, 1234);
    EXPECT_EQ(matched.chordName, 9);
    EXPECT_EQ(matched.barByte, 10);
    // Time, chord name and bar byte are copied, while key, value and tuning come out as 255, zero
    // and the default tuning, not the expected chord's 3, 0.5 and capo 1.
    EXPECT_EQ(matched.key, 255);
    EXPECT_EQ(matched.value, 0.0f);
    EXPECT_EQ(matched.tuning, Tuning());
    EXPECT_EQ(matched.notes.size(), 3);

    auto again = chordOfPitches({44, 48, 51});
    EXPECT_EQ(matchNotes(expected, again, lists), 0) << "matched notes are not matched twice";
    EXPECT_EQ(matchedCount(again), 0);
    EXPECT_EQ(lists.matchedChords.size(), 1u);
}

// direct is the count matchNotes returns for one-to-one pairings; marked is how many expected
// notes end up marked, which can exceed direct when strings are filled in.
TEST(ScoreMatcher, MatchNotesRules)
{
    struct Case
    {
        const char* name;
        std::vector<Place> expected;
        std::vector<int> playedPitches;
        // Adjusts the freshly built chords before matching, for rules that depend on velocity,
        // duration or an existing mark.
        std::function<void(TabChord& expected, TabChord& played)> prepare;
        int direct;
        int marked;
    };
    const auto none = [](TabChord&, TabChord&) {
    };
    // In the first case two expected notes share a place, and the one played note pairs with only
    // one of them. Under capo 1 the open strings sound 41, 46, 51 and up, so played 41 and 51 hit
    // strings 0 and 2 and string 1 between them is marked as well. In the five-note case 41, 46
    // and 65 hit strings 0, 1 and 5, and those three matches mark all five.
    const Case cases[] = {
        {"one played note pairs with one track note", {{0, 3}, {0, 3}}, {44}, none, 1, 1},
        {"a note-off matches nothing",
         {{0, 3}},
         {44},
         [](TabChord&, TabChord& p) { p.notes[0]->velocity = 0; },
         0,
         0},
        {"frets above 24 are not matched", {{0, 25}}, {66}, none, 0, 0},
        {"bit 1 of the duration matches any pitch",
         {{0, 3}},
         {90},
         [](TabChord& e, TabChord&) { e.notes[0]->duration = 2; },
         1,
         1},
        {"already matched played notes are spent",
         {{0, 3}},
         {44},
         [](TabChord&, TabChord& p) { markMatched(*p.notes[0]); },
         0,
         0},
        // strings 0 and 2 matched, string 1 between them counts as played without being counted
        {"inner string of a six-note chord",
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}},
         {41, 51},
         none,
         2,
         3},
        {"inner string of a three-note chord", {{0, 0}, {1, 0}, {2, 0}}, {41, 51}, none, 2, 3},
        {"no inner string with one match", {{0, 0}, {1, 0}, {2, 0}}, {41}, none, 1, 1},
        {"three of four or more: the whole chord",
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {5, 0}},
         {41, 46, 65},
         none,
         3,
         5},
        {"two notes: no completion", {{0, 0}, {2, 0}}, {41}, none, 1, 1},
    };

    for (const auto& c : cases)
    {
        TabChord expected;
        // Capo 1 raises every expected pitch by one; the played chord has no capo.
        expected.tuning.capo = 1;
        for (const auto& p : c.expected)
            expected.notes.add(new TabNote(note(p.stringIndex, p.fret)));
        TabChord played;
        for (int pitch : c.playedPitches)
            played.notes.add(new TabNote(note(0, pitch - 40)));
        c.prepare(expected, played);

        MatchLists lists;
        EXPECT_EQ(matchNotes(expected, played, lists), c.direct) << c.name;
        EXPECT_EQ(matchedCount(expected), c.marked) << c.name;
        // matchedChords gains a chord only when something is marked, and that chord holds exactly
        // the marked notes.
        EXPECT_EQ(lists.matchedChords.size(), c.marked > 0 ? 1u : 0u) << c.name;
        if (c.marked > 0)
        {
            EXPECT_EQ(lists.matchedChords[0].notes.size(), c.marked) << c.name;
        }
    }
}

// Bars at 0 and 400 and the tie at 150 are never returned, so only note chords are candidates. A
// time equally far from two of them goes to the later one: 200 gives index 3 and 400 gives index
// 5, while 199 stays at 1. Times outside the track clamp to the first or last note chord. With no
// note chord the result is -1.
TEST(ScoreMatcher, NearestChord)
{
    Track track;
    track.addChord(bar(0));
    track.addChord(notes(100));
    track.addChord(chord(Track::tieChord, 150));
    track.addChord(notes(300));
    track.addChord(bar(400));
    track.addChord(notes(500));

    const std::pair<int, int> cases[] = {
        {-1000, 1}, {100, 1}, {199, 1}, {200, 3}, {201, 3}, {399, 3}, {400, 5}, {450, 5}, {9999, 5},
    };
    for (const auto& [time, expected] : cases)
        EXPECT_EQ(nearestChord(track, time), expected) << "time " << time;

    Track withoutNotes;
    withoutNotes.addChord(bar(0));
    EXPECT_EQ(nearestChord(withoutNotes, 0), -1);
    EXPECT_EQ(nearestChord(Track(), 0), -1);
}

// All four chords hold string 0 fret 3, pitch 43, so only time and the spent marks decide which
// chord pairs.
TEST(ScoreMatcher, MatchLooksWithin200MillisecondsNearestFirst)
{
    Track track;
    track.addChord(notes(700, {{0, 3}}));
    track.addChord(notes(950, {{0, 3}}));
    track.addChord(notes(1100, {{0, 3}}));
    track.addChord(notes(1250, {{0, 3}}));

    AbsoluteMatcher matcher;
    MatchLists lists;
    TabChord latest;

    auto played = chordOfPitches({43});
    played.time = 1000;
    EXPECT_EQ(matcher.match(track, played, latest, lists), 1);
    EXPECT_EQ(matchedCount(*track.getChord(1)), 1) << "950 is nearest";
    EXPECT_EQ(matchedCount(*track.getChord(2)), 0);

    // 950 is spent: only 1100 is left within reach for the second of two played notes.
    auto two = chordOfPitches({43, 43});
    two.time = 1000;
    // 950 is spent and 1100 is 100 ms away, while 1250 at 250 ms and 700 at 300 ms are out of
    // reach, so only one of the two notes pairs.
    EXPECT_EQ(matcher.match(track, two, latest, lists), 1);
    EXPECT_EQ(matchedCount(*track.getChord(2)), 1);
    EXPECT_EQ(matchedCount(*track.getChord(3)), 0) << "1250 lies more than 200 ms away";
    EXPECT_EQ(matchedCount(*track.getChord(0)), 0);
}

// The track chord sounds 43 and 47, and latest carries 47. With matchRequired, 43 pairs directly
// and latest's 47 adds a second match, giving 2. With matchRequired, 60 pairs with nothing and
// latest is ignored, giving 0. Without the requirement the miss remains but latest still counts,
// giving 1.
TEST(ScoreMatcher, LatestStateCountsOnlyAfterADirectMatch)
{
    struct Case
    {
        bool matchRequired;
        int playedPitch;
        int expectedSum;
    };
    const Case cases[] = {{true, 43, 2}, {true, 60, 0}, {false, 60, 1}};

    for (const auto& c : cases)
    {
        Track track;
        track.addChord(notes(1000, {{0, 3}, {1, 2}}));
        AbsoluteMatcher matcher;
        MatchLists lists;
        lists.matchRequired = c.matchRequired;

        auto played = chordOfPitches({c.playedPitch});
        played.time = 1000;
        auto latest = chordOfPitches({47});
        EXPECT_EQ(matcher.match(track, played, latest, lists), c.expectedSum)
            << "required " << c.matchRequired << ", pitch " << c.playedPitch;
    }
}

// matchOnset builds an onset chord from the earliest recorded onset only if the onsets fall in the
// window before t, no nearby matched note explains them and they are not too close to
// lastMatchedOnset. The four cases set those limits at the given offsets from t.
TEST(ScoreMatcher, UnexplainedOnsetsBecomeOnsetChords)
{
    const int t = 10000;
    struct Case
    {
        const char* name;
        std::set<int> onsets;
        int lastMatched;
        bool matchedNoteNearby;
        bool expected;
    };
    const Case cases[] = {
        {"two onsets, nothing matched", {t - 400, t - 300}, 0, false, true},
        {"outside the window", {t - 600, t - 200}, 0, false, false},
        {"explained by a matched note", {t - 400}, 0, true, false},
        {"too close to the last matched onset", {t - 400, t - 300}, t - 450, false, false},
    };

    for (const auto& c : cases)
    {
        Track track;
        track.addChord(bar(8000));
        track.addChord(notes(9500, {{0, 3}}));
        track.addChord(bar(12000));
        if (c.matchedNoteNearby)
            markMatched(*track.getChord(1)->notes[0]);
        track.playedOnsets = c.onsets;
        track.lastMatchedOnset = c.lastMatched;

        TabChord onset;
        EXPECT_EQ(track.matchOnset(onset, t), c.expected) << c.name;
        // A refused onset set stays untouched for a later call.
        if (!c.expected)
        {
            EXPECT_EQ(track.playedOnsets, c.onsets) << c.name;
            continue;
        }

        EXPECT_EQ(onset.time, t - 400);
        // value is the onset's place within its bar, which runs from the bar at 8000 to the bar at
        // 12000: (9600 - 8000) / 4000 = 0.4.
        EXPECT_FLOAT_EQ(onset.value, (t - 400 - 8000) / 4000.0f);
        EXPECT_EQ(onset.notes.size(), 1);
        // Accepting consumes every recorded onset and moves lastMatchedOnset to the new chord's
        // time.
        EXPECT_TRUE(track.playedOnsets.empty());
        EXPECT_EQ(track.lastMatchedOnset, t - 400);
    }
}

// Both range ends are inclusive and every chord kind counts. 100 to 200 yields the note chord and
// the tie, and 150 to 299 yields only the tie. Ranges after the last chord or before the first
// yield nothing.
TEST(ScoreMatcher, CollectChordsInRange)
{
    Track track;
    track.addChord(bar(0));
    track.addChord(notes(100));
    track.addChord(chord(Track::tieChord, 200));
    track.addChord(notes(300));

    const std::tuple<int, int, int, int> cases[] = {
        {100, 200, 1, 2}, {0, 1000, 0, 4}, {150, 299, 2, 1}, {301, 1000, 0, 0}, {-50, -10, 0, 0},
    };
    for (const auto& [from, to, first, count] : cases)
    {
        std::vector<TabChord*> list;
        track.collectChordsInRange(from, to, list);
        ASSERT_EQ((int)list.size(), count) << from << " ... " << to;
        if (count > 0)
        {
            EXPECT_EQ(list.front(), track.getChord(first));
        }
    }
}

TEST(ScoreMatcher, StoppingMatcherHandsOnThePassedChords)
{
    double clock = 0.0;
    // The matcher reads time through this callback, so each step moves the clock first.
    StoppingMatcher matcher([&clock] { return clock; });
    // The matcher keeps a reference to the track of its current chord: tracks live on the heap.
    Track::Ptr held = new Track();
    Track& track = *held;
    track.addChord(notes(1000, {{0, 1}}));
    track.addChord(notes(2000, {{0, 2}}));
    track.addChord(notes(3000, {{0, 3}}));
    MatchLists lists;

    // The current chord follows the chord nearest the clock. At 1800 that is 2000, so the chord at
    // 1000 is appended to passedChords. At 2800 the chord at 2000 is passed the same way.
    const std::tuple<double, int, size_t> steps[] = {
        // clock, current chord's time, passed chords so far
        {1000.0, 1000, 0}, {1100.0, 1000, 0}, {1800.0, 2000, 1}, {2300.4, 2000, 1}, {2800.0, 3000, 2},
    };
    for (const auto& [position, current, passed] : steps)
    {
        clock = position;
        matcher.step(track, (int)position, lists);
        ASSERT_NE(matcher.getCurrentChord(), nullptr);
        EXPECT_EQ(matcher.getCurrentChord()->time, current) << "at " << position;
        EXPECT_EQ(lists.passedChords.size(), passed) << "at " << position;
    }
    EXPECT_EQ(lists.passedChords[0].time, 1000);
    EXPECT_EQ(lists.passedChords[1].time, 2000);

    // reset drops the current chord, so the next step has no chord to append, even at a position
    // past 2000.
    matcher.reset();
    EXPECT_EQ(matcher.getCurrentChord(), nullptr);
    matcher.step(track, 2800, lists);
    EXPECT_EQ(lists.passedChords.size(), 2u) << "after a reset there is no chord to hand on";
}

TEST(ScoreMatcher, StoppingMatcherWaitsOnMarkedBarBytes)
{
    double clock = 2100.0;
    StoppingMatcher matcher([&clock] { return clock; });
    Track::Ptr held = new Track();
    Track& track = *held;
    track.addChord(notes(1000, {{0, 1}}));
    track.addChord(notes(2000, {{0, 2}}));
    track.getChord(1)->barByte = 5;
    MatchLists lists;

    // 1900 is nearest to 2000, later than 1900 and flagged: the matcher stays on the chord before.
    matcher.step(track, 2100, lists);
    ASSERT_NE(matcher.getCurrentChord(), nullptr);
    EXPECT_EQ(matcher.getCurrentChord()->time, 1000);
}
