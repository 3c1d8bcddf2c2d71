/*
 * Tests Track, the time-ordered list of chords of one track: how chords are inserted and found,
 * how bar chords split the list into measures and give their lengths and their chords' times, how
 * two measures compare, how position chords come from runs of one hand position, and how note
 * lengths are collected per note and velocity. Chords come from the fixture helpers chord, bar and
 * notes, where notes takes a time, string and fret places, and a value. Each test builds its own
 * track, so no state is shared between tests.
 */
#include "SongModelFixtures.h"

#include <gtest/gtest.h>

#include <random>

using namespace songtest;

TEST(Track, StartsWithItsDefaults)
{
    Track track;
    // A new track holds these nine settings, no flags, the default tuning and no song; getChord
    // answers null for an index outside the list, here 0 on the empty list and -1.
    const std::array<int16_t, 9> settings{{0, 0, 25, 127, 64, 0, 0, 0, 0}};
    EXPECT_EQ(track.settings, settings);
    EXPECT_FALSE(track.flags[0] || track.flags[1]);
    EXPECT_EQ(track.tuning, Tuning());
    EXPECT_EQ(track.song, nullptr);
    EXPECT_EQ(track.lastMatchedOnset, 0);
    EXPECT_EQ(track.getChord(0), nullptr);
    EXPECT_EQ(track.getChord(-1), nullptr);
}

TEST(Track, AddChordKeepsEqualTimesInInsertionOrder)
{
    // The chord at 50, added second, goes first; the two at 100 keep the order they were added in,
    // which frets 1 and 2 tell apart.
    Track track;
    track.addChord(chord(0, 100, {{0, 1}}));
    track.addChord(chord(0, 50));
    track.addChord(chord(0, 100, {{0, 2}}));

    ASSERT_EQ(track.getNumChords(), 3);
    EXPECT_EQ(track.getChord(0)->time, 50);
    EXPECT_EQ(track.getChord(1)->notes[0]->fret, 1);
    EXPECT_EQ(track.getChord(2)->notes[0]->fret, 2);
}

TEST(Track, AddChordsOrdersLikeAddingOneByOne)
{
    // The fixed seed makes every run alike. Times take only eight values, 0 to 700, so equal times
    // are frequent, and each fret records its chord's order of adding, so equal frets at every
    // index show equal order, ties included.
    std::mt19937 random(11);
    for (int round = 0; round < 50; ++round)
    {
        Track oneByOne;
        Track atOnce;
        for (int i = 0; i < 5; ++i)
        {
            const int time = (int)(random() % 8) * 100;
            oneByOne.addChord(chord(0, time, {{0, i}}));
            atOnce.addChord(chord(0, time, {{0, i}}));
        }

        // The batch's times fall before, among and after the five chords already present, so
        // addChords has to merge rather than append.
        std::vector<std::unique_ptr<TabChord>> batch;
        for (int i = 5; i < 40; ++i)
        {
            const int time = (int)(random() % 8) * 100;
            oneByOne.addChord(chord(0, time, {{0, i}}));
            batch.push_back(chord(0, time, {{0, i}}));
        }
        atOnce.addChords(std::move(batch));

        ASSERT_EQ(atOnce.getNumChords(), oneByOne.getNumChords());
        for (int i = 0; i < oneByOne.getNumChords(); ++i)
            ASSERT_EQ(atOnce.getChord(i)->notes[0]->fret, oneByOne.getChord(i)->notes[0]->fret)
                << "round " << round;
    }
}

TEST(Track, FindChordFromSelectsKindsAndSearchesInOrder)
{
    // Chord i lies at 1000 + 100 i and its kind cycles bar, note, tie, so index 15 is a bar at
    // 2500, 16 a note chord at 2600, and the last, 29, a tie at 3900.
    Track track;
    for (int i = 0; i < 30; ++i)
        track.addChord(chord(i % 3 == 0 ? Track::barChord : (i % 3 == 1 ? Track::noteChord : Track::tieChord),
                             1000 + i * 100));
    const int last = track.getNumChords() - 1;

    struct Case
    {
        int time, start, end;
        bool bars, notes, ties;
        int expected;
    };
    // With no kind selected nothing is found; from 2000 between -5 and 100 the answer is index 10,
    // the chord exactly at 2000.
    const Case cases[] = {
        {0, 0, last, false, true, false, 1}, // before the first chord: the first of the kind
        {0, 0, last, true, false, false, 0},
        {0, 0, last, false, false, true, 2},
        {2450, 0, last, true, true, true, 15}, // first at or after the time, any kind
        {2450, 0, last, true, false, false, 15},
        {2450, 0, last, false, true, false, 16},
        {3900, 0, last, true, false, false, -1}, // 3900 is the last chord, a tie chord
        {3901, 0, last, true, true, true, -1},   // after the last chord
        {0, 20, last, false, true, false, 22},   // the range bounds the search
        {0, 0, 5, false, false, false, -1},
        {2000, -5, 100, true, true, true, 10}, // bounds outside the list are clamped
        {0, 10, 5, true, true, true, -1},
    };

    for (const auto& c : cases)
        EXPECT_EQ(track.findChordFrom(c.time, c.start, c.end, c.bars, c.notes, c.ties), c.expected)
            << "time " << c.time << " from " << c.start;
}

TEST(Track, BarsAndTheirLengths)
{
    Track track;
    track.addChord(notes(-100));
    track.addChord(bar(0));
    track.addChord(notes(500, {{0, 1}}, 0.25f));
    track.addChord(bar(2000));
    track.addChord(notes(2600, {{0, 1}}));
    track.addChord(notes(3100));

    // chord indexes: 0 notes, 1 bar, 2 notes, 3 bar, 4 notes, 5 notes
    const std::pair<int, int> measures[] = {{-101, -1}, {-1, -1}, {0, 1}, {1999, 1}, {2000, 3}, {99999, 3}};
    // findMeasureAt answers the index of the last bar chord at or before the time, -1 when there
    // is none: -1 is still before the bar at 0, and 1999 is still in the bar at index 1.
    for (const auto& [time, expected] : measures)
        EXPECT_EQ(track.findMeasureAt(time), expected) << "time " << time;

    const std::pair<int, int> lengths[] = {
        {0, 0},               // before any bar: the next bar's time itself
        {1, 2000},            // bar chord
        {2, 2000}, {3, 1100}, // last bar: up to the last chord
        {5, 1100}, {6, 0},    // outside the list
        {-1, 0},
    };
    // The last bar runs to the last chord, 3100 - 2000 = 1100, and a chord inside a bar gives that
    // bar's length, as index 2 gives 2000.
    for (const auto& [index, expected] : lengths)
        EXPECT_EQ(track.getMeasureLength(index), expected) << "index " << index;
}

TEST(Track, UpdateTimesFromMeasuresPlacesChordsInTheirBars)
{
    // The expected times fit a chord's time being its bar's time plus its value times the bar's
    // length: the first bar is 2000 long, so value 0.25 lands at 500.
    Track track;
    track.addChord(bar(0));
    track.addChord(notes(0, {}, 0.25f));
    track.addChord(bar(2000));
    track.addChord(notes(2000, {}, 0.5f));
    track.addChord(notes(2000, {}, 1.0f));

    track.updateTimesFromMeasures();
    EXPECT_EQ(chordTimesOf(track), (std::vector<int>{0, 500, 2000, 2000, 2000}));

    // The last bar reaches to the last chord; move it and the bar's chords spread.
    track.getChord(4)->time = 3000;
    // The last bar now spans 2000 to 3000, so value 0.5 gives 2000 + 0.5 × 1000 = 2500; before,
    // the bar was 0 long and all three chords stayed at 2000.
    track.updateTimesFromMeasures();
    EXPECT_EQ(chordTimesOf(track), (std::vector<int>{0, 500, 2000, 2500, 3000}));
}

TEST(Track, MeasuresEqual)
{
    // Every build has the same first bar and a second bar from chord 3 whose chords, from 1100 in
    // steps of 100, hold the given places.
    const auto build = [](std::initializer_list<std::vector<Place>> secondBar)
    {
        Track::Ptr track = new Track();
        track->addChord(bar(0));
        track->addChord(notes(100, {{0, 3}}));
        track->addChord(notes(200, {{1, 2}}));
        track->addChord(bar(1000));
        int time = 1100;
        for (const auto& places : secondBar)
        {
            auto c = notes(time);
            for (const auto& p : places)
                c->notes.add(new TabNote(note(p.stringIndex, p.fret)));
            track->addChord(std::move(c));
            time += 100;
        }
        return track;
    };

    struct Case
    {
        const char* name;
        Track::Ptr track;
        bool expected;
    };
    const Case cases[] = {
        {"same", build({{{0, 3}}, {{1, 2}}}), true},
        {"extra chord without notes", build({{{0, 3}}, {{1, 2}}, {}}), true},
        {"extra chord with a note", build({{{0, 3}}, {{1, 2}}, {{2, 2}}}), false},
        {"different fret", build({{{0, 3}}, {{1, 3}}}), false},
        {"shorter", build({{{0, 3}}}), false},
    };

    for (const auto& c : cases)
    {
        // The answer must not depend on the order of the two indexes, nor on starting from a bar
        // chord rather than a chord inside the bar; an index outside the list, 99 or -1, gives
        // false.
        EXPECT_EQ(c.track->measuresEqual(0, 3), c.expected) << c.name;
        EXPECT_EQ(c.track->measuresEqual(3, 0), c.expected) << c.name;
        EXPECT_EQ(c.track->measuresEqual(1, 4), c.expected)
            << c.name << " (from the first chord of each bar)";
    }

    EXPECT_FALSE(cases[0].track->measuresEqual(0, 99));
    EXPECT_FALSE(cases[0].track->measuresEqual(-1, 0));
}

TEST(Track, MeasuresEqualComparesVelocityInSteps)
{
    Track track;
    track.addChord(bar(0));
    track.addChord(notes(100, {{0, 3}}));
    track.addChord(bar(1000));
    track.addChord(notes(1100, {{0, 3}}));

    // 96 and 111 count as one step while 95 and 96 do not, so a step boundary lies between 95 and
    // 96; 100 against 0 differs too.
    const std::tuple<int, int, bool> cases[] = {
        {100, 111, true}, {96, 111, true}, {95, 96, false}, {100, 0, false}};
    for (const auto& [a, b, expected] : cases)
    {
        // The one track is reused, each case overwriting both notes' velocities before comparing
        // the bars at chords 0 and 2.
        track.getChord(1)->notes[0]->velocity = (uint8_t)a;
        track.getChord(3)->notes[0]->velocity = (uint8_t)b;
        EXPECT_EQ(track.measuresEqual(0, 2), expected) << a << " vs " << b;
    }
}

TEST(Track, PositionChordsCollectEachRunOnce)
{
    Track track;
    const auto add = [&track](int time, int position, std::initializer_list<Place> places)
    {
        auto c = notes(time, places, 0.125f);
        c->handPosition = (uint8_t)position;
        c->flagByte = 7;
        track.addChord(std::move(c));
    };
    // Hand positions make four runs: position 1 from 0 to 200, position 2 at 300 with no notes,
    // position 3 at 400, and position 1 again at 500, a run of its own.
    add(0, 1, {{1, 3}});
    add(100, 1, {{1, 3}});
    add(200, 1, {{2, 5}});
    add(300, 2, {});
    add(400, 3, {{0, 0}, {0, 0}});
    add(500, 1, {{4, 4}});

    track.buildPositionChords();
    ASSERT_EQ(track.getNumPositionChords(), 3) << "a run without notes gives no position chord";

    // The first run's chords hold places (1,3), (1,3) and (2,5), yet its position chord has two
    // notes, the second on string 2: the repeated place appears once.
    const auto& first = *track.getPositionChord(0);
    EXPECT_EQ(first.kind, Track::positionChord);
    EXPECT_EQ(first.time, 0);
    EXPECT_EQ(first.value, 0.125f);
    EXPECT_EQ(first.flagByte, 7);
    EXPECT_EQ(first.handPosition, 1);
    ASSERT_EQ(first.notes.size(), 2);
    EXPECT_EQ(first.notes[1]->stringIndex, 2);

    EXPECT_EQ(track.getPositionChord(1)->notes.size(), 2) << "the run's first chord is taken whole";
    EXPECT_EQ(track.getPositionChord(2)->time, 500);

    track.buildPositionChords();
    EXPECT_EQ(track.getNumPositionChords(), 3) << "rebuilding replaces the old position chords";
}

TEST(Track, NoteUsageKeepsTheLongestLengthPerNoteAndVelocity)
{
    // Chord 1's note is tied, and chord 2's note gets velocity 60, so its entry sits under its own
    // velocity.
    Track track;
    track.addChord(notes(0, {{0, 0}}));
    track.addChord(notes(500, {{0, 0}}));
    track.getChord(1)->notes[0]->tieCount = 1;
    track.addChord(notes(1500, {{1, 0}}));
    track.addChord(notes(1600));
    track.getChord(2)->notes[0]->velocity = 60;

    // NoteUsage is keyed by note, then velocity, and an entry keeps the longest length: the 700
    // already there gives way to the longer 1100.
    Track::NoteUsage usage;
    usage[40][100] = 700;
    track.collectNoteUsage(usage);

    EXPECT_EQ(usage[40][100], 1100) << "the tied note lasts from 500 to the end of the next chord's note";
    EXPECT_EQ(usage[45][60], 100);
    // Only two notes appear as keys; the last chord, at 1600, has no notes and only ends the note
    // before it, 1600 - 1500 = 100.
    EXPECT_EQ(usage.size(), 2u);
}
