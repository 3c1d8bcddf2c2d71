/*
 * Tests pinning a bar chord to a time with Track::PinCommand. The pinned bar moves in every track,
 * bars between two pins stretch evenly, and bars beyond the pins shift by the same amount, with
 * the chords inside a bar following it. Pins are kept in song->barPins, and undo restores both
 * times and pins. Failed pins must leave pins, commands and times unchanged. The remaining tests
 * cover setBarTimeInAllTracks, chord durations across ties and repeated-bar detection.
 * songWithBars makes chord 2b bar b and chord 2b + 1 its note chord, which is the mapping barIndex
 * relies on.
 */
#include "SongModelFixtures.h"

#include "engine/score/TrackPinCommand.h"

#include <gtest/gtest.h>

using namespace songtest;

namespace
{
// Bars 0 ... count - 1 every 2000 ms from 0, each with a note chord at its middle; two tracks alike.
Song::Ptr songWithBars(int count, int tracks = 2)
{
    Song::Ptr song = new Song();
    for (int t = 0; t < tracks; ++t)
    {
        Track::Ptr track = new Track();
        for (int b = 0; b < count; ++b)
        {
            track->addChord(bar(b * 2000));
            track->addChord(notes(b * 2000 + 1000, {{0, 3}}, 0.5f));
        }
        song->addTrack(track);
    }
    return song;
}

// Bar 3 is chord 6, and its note chord is chord 7.
int barIndex(int bar)
{
    return bar * 2;
}

bool pin(Song& song, int bar, int time, int track = 0)
{
    return song.perform(std::make_unique<Track::PinCommand>(*song.getTrack(track), barIndex(bar), time));
}

// Running sums: times(-200, {2000, 2000}) gives -200, 1800, 3800.
std::vector<int> times(int first, std::initializer_list<int> steps)
{
    std::vector<int> result{first};
    for (int step : steps)
        result.push_back(result.back() + step);
    return result;
}
} // namespace

TEST(BarPins, WithoutPinsEveryBarOfEveryTrackMoves)
{
    auto song = songWithBars(6);
    // With no pins, moving bar 3 from 6000 to 6500 shifts every bar by +500, so its note chord
    // moves from 7000 to 7500.
    ASSERT_TRUE(pin(*song, 3, 6500));

    const std::vector<int> expected{500, 2500, 4500, 6500, 8500, 10500};
    for (int t = 0; t < 2; ++t)
    {
        EXPECT_EQ(barTimesOf(*song->getTrack(t)), expected) << "track " << t;
        EXPECT_EQ(song->getTrack(t)->getChord(barIndex(3) + 1)->time, 7500) << "chords follow their bars";
    }
    EXPECT_EQ(song->barPins, (std::map<int, int>{{3, 6500}}));
    EXPECT_EQ(song->getNumCommands(), 1);
}

TEST(BarPins, BarsBetweenPinsStretch)
{
    auto song = songWithBars(8);
    song->barPins = {{1, 2000}, {5, 10000}};

    // Bars 1 to 3 now span 2000 to 7000, so bar 2 sits at 4500; bars 3 to 5 span 7000 to 10000, so
    // bar 4 sits at 8500. Bar 2's note chord stays at the middle of its bar: from (4000 + 6000) /
    // 2 = 5000 to (4500 + 7000) / 2 = 5750.
    ASSERT_TRUE(pin(*song, 3, 7000));
    EXPECT_EQ(barTimesOf(*song->getTrack(0)),
              (std::vector<int>{0, 2000, 4500, 7000, 8500, 10000, 12000, 14000}));
    EXPECT_EQ(barTimesOf(*song->getTrack(1)), barTimesOf(*song->getTrack(0)));
    EXPECT_EQ(song->getTrack(0)->getChord(barIndex(2) + 1)->time, 5750);
}

TEST(BarPins, OnePinSideShiftsTheOtherSide)
{
    struct Case
    {
        const char* name;
        std::map<int, int> pins;
        int bar, time;
        std::vector<int> expected;
    };
    // In the second case bar 3 lands halfway between 3000 and 8000, at 5500, and the bars before
    // bar 2 shift by its move of -1000.
    const Case cases[] = {
        {"pin before: later bars shift", {{1, 2000}}, 3, 7000, {0, 2000, 4500, 7000, 9000, 11000}},
        {"pin after: earlier bars shift", {{4, 8000}}, 2, 3000, {-1000, 1000, 3000, 5500, 8000, 10000}},
        {"re-pinning the only pinned bar moves every bar",
         {{2, 4000}},
         2,
         4500,
         {500, 2500, 4500, 6500, 8500, 10500}},
    };

    for (const auto& c : cases)
    {
        auto song = songWithBars(6);
        song->barPins = c.pins;
        ASSERT_TRUE(pin(*song, c.bar, c.time)) << c.name;
        EXPECT_EQ(barTimesOf(*song->getTrack(0)), c.expected) << c.name;
    }
}

TEST(BarPins, PinningTheSameBarAgainReplacesThePreviousPin)
{
    auto song = songWithBars(6);
    ASSERT_TRUE(pin(*song, 3, 6500));
    // A second pin of the same bar replaces the first command, shifting every bar by -200 from the
    // original times. A single undo then restores the original times and leaves no pins.
    ASSERT_TRUE(pin(*song, 3, 5800));

    EXPECT_EQ(song->getNumCommands(), 1);
    EXPECT_EQ(barTimesOf(*song->getTrack(0)), times(-200, {2000, 2000, 2000, 2000, 2000}));
    EXPECT_EQ(song->barPins, (std::map<int, int>{{3, 5800}}));

    ASSERT_TRUE(song->getLastCommand()->undo());
    EXPECT_EQ(barTimesOf(*song->getTrack(0)), times(0, {2000, 2000, 2000, 2000, 2000}));
    EXPECT_TRUE(song->barPins.empty());
}

TEST(BarPins, UndoRestoresTimesAndPins)
{
    auto song = songWithBars(6);
    song->barPins = {{1, 2000}};
    ASSERT_TRUE(pin(*song, 3, 7000));
    // Re-pinning bar 1, which was already pinned, is a second command; undoing it brings back the
    // pin map as it stood after the first command.
    ASSERT_TRUE(pin(*song, 1, 2500));
    EXPECT_EQ(song->getNumCommands(), 2);

    ASSERT_TRUE(song->popLastCommand()->undo());
    EXPECT_EQ(song->barPins, (std::map<int, int>{{1, 2000}, {3, 7000}}))
        << "a re-pinned bar keeps its old pin";
    ASSERT_TRUE(song->popLastCommand()->undo());
    EXPECT_EQ(song->barPins, (std::map<int, int>{{1, 2000}}));
    for (int t = 0; t < 2; ++t)
        EXPECT_EQ(chordTimesOf(*song->getTrack(t)), chordTimesOf(*songWithBars(6)->getTrack(0)));
}

TEST(BarPins, FailedPinsLeaveEverythingAsItWas)
{
    struct Case
    {
        const char* name;
        std::function<void(Song&)> before;
        int bar, time;
    };
    const Case cases[] = {
        {"two bars closer than 250 ms",
         [](Song& s) {
             // Bar 3 at 4100 would sit only 100 ms after bar 2.
             s.barPins = {{2, 4000}};
         },
         3, 4100},
        {"an already pinned bar",
         [](Song& s) {
             s.barPins = {{2, 4000}, {3, 6000}};
         },
         3, 4100},
        {"replacing the previous pin of the bar",
         [](Song& s)
         {
             s.barPins = {{2, 4000}};
             pin(s, 3, 6400);
         },
         3, 4100},
        {"a chord far behind its predecessor",
         [](Song& s) { s.getTrack(0)->getChord(barIndex(3) + 1)->value = -1.2f; }, 3, 6100},
    };

    // Pins, command count, last command and every chord time are saved before the attempt, and
    // each must be unchanged after it.
    for (const auto& c : cases)
    {
        auto song = songWithBars(6);
        c.before(*song);
        const auto pins = song->barPins;
        const auto commands = song->getNumCommands();
        const auto* lastCommand = song->getLastCommand();
        std::vector<std::vector<int>> chordTimes;
        for (int t = 0; t < 2; ++t)
            chordTimes.push_back(chordTimesOf(*song->getTrack(t)));

        EXPECT_FALSE(pin(*song, c.bar, c.time)) << c.name;

        EXPECT_EQ(song->barPins, pins) << c.name;
        EXPECT_EQ(song->getNumCommands(), commands) << c.name;
        EXPECT_EQ(song->getLastCommand(), lastCommand) << c.name;
        for (int t = 0; t < 2; ++t)
            EXPECT_EQ(chordTimesOf(*song->getTrack(t)), chordTimes[(size_t)t]) << c.name << ", track " << t;
    }
}

TEST(BarPins, OnlyBarChordsOfASongCanBePinned)
{
    auto song = songWithBars(3);
    // Chord 1 is a note chord and chord 99 does not exist; a pin also needs its track to belong to
    // a song.
    EXPECT_FALSE(song->perform(std::make_unique<Track::PinCommand>(*song->getTrack(0), 1, 500)));
    EXPECT_FALSE(song->perform(std::make_unique<Track::PinCommand>(*song->getTrack(0), 99, 500)));

    Track::Ptr loose = trackWithBars({0, 2000});
    Track::PinCommand withoutSong(*loose, 0, 500);
    EXPECT_FALSE(withoutSong.perform());
    EXPECT_EQ(song->getNumCommands(), 0);
}

TEST(BarPins, SetBarTimeInAllTracksStopsAtATrackWithoutTheBar)
{
    Song::Ptr song = new Song();
    song->addTrack(trackWithBars({0, 2000, 4000}));
    song->addTrack(trackWithBars({0, 2000}));
    song->addTrack(trackWithBars({0, 2000, 4000}));

    Track::SavedTimes saved;
    // Chord 2 is bar 1, and 2100.4 is stored as 2100. saved keeps each track's earlier time by
    // chord index, e.g. 2000 for track 1.
    EXPECT_TRUE(song->getTrack(0)->setBarTimeInAllTracks(2, 2100.4f, saved));
    EXPECT_EQ(barTimesOf(*song->getTrack(2))[1], 2100);
    EXPECT_EQ(saved[song->getTrack(1)][2], 2000);

    // Track 1 has no chord 4, so the call fails after moving track 0 but before reaching track 2.
    EXPECT_FALSE(song->getTrack(0)->setBarTimeInAllTracks(4, 4500, saved));
    EXPECT_EQ(barTimesOf(*song->getTrack(0))[2], 4500) << "tracks before the missing bar have moved";
    EXPECT_EQ(barTimesOf(*song->getTrack(2))[2], 4000);
    EXPECT_EQ(song->getTrack(0)->findMeasureAt(4600), 4) << "the bar index follows the moved bar";

    EXPECT_FALSE(song->getTrack(0)->setBarTimeInAllTracks(1, 100, saved)) << "not a bar chord";
}

TEST(BarPins, ChordDurationFollowsTies)
{
    struct Case
    {
        const char* name;
        int chordIndex;
        int ties;
        int expected;
    };
    // 0: notes 0, 1: notes 400, 2: bar 1000, 3: tie chord 1000, 4: bar 2000, 5: notes 2300, 6: notes 2600
    const Case cases[] = {
        {"no tie: up to the next chord", 0, 0, 400},
        {"tied over one chord with notes", 0, 1, 1000},
        {"tied to a tie chord: up to the next chord that is not a bar", 1, 2, 1900},
        {"tied to a bar", 1, 1, 600},
        {"tie count past the end is clamped", 5, 2, 300},
        {"last chord", 6, 0, 0},
        {"a tie on the last chord ends the chain", 6, 3, 0},
    };

    for (const auto& c : cases)
    {
        Track track;
        track.addChord(notes(0, {{0, 1}}));
        track.addChord(notes(400, {{0, 1}}));
        track.addChord(bar(1000));
        track.addChord(chord(Track::tieChord, 1000));
        track.addChord(bar(2000));
        track.addChord(notes(2300, {{0, 1}}));
        track.addChord(notes(2600, {{0, 1}}));
        track.getChord(6)->notes[0]->tieCount = 5; // the last chord's first note ties to itself

        auto n = note(0, 1);
        n.tieCount = (uint8_t)c.ties;
        EXPECT_EQ(Track::getChordDuration(n, track, c.chordIndex), c.expected) << c.name;
    }

    Track empty;
    // An empty track gives duration 0.
    EXPECT_EQ(Track::getChordDuration(note(0, 0), empty, 0), 0);
}

TEST(BarPins, RepeatedBarsNeedThreeEqualBarsOfEqualLength)
{
    struct Case
    {
        const char* name;
        std::vector<int> barTimes;
        std::vector<int> fretPerBar;
        std::map<int, std::set<int>> expected;
    };
    // Results map a bar's chord index to the chord indices of the bars that repeat it; in the
    // first case the fret-3 bars are bars 0, 1, 3 and 4, which are chords 0, 2, 6 and 8.
    const Case cases[] = {
        {"four equal bars and one other",
         {0, 1000, 2000, 3000, 4000, 5000},
         {3, 3, 5, 3, 3, 7},
         {{0, {0, 2, 6, 8}}}},
        {"two equal bars are no repeat", {0, 1000, 2000, 3000}, {3, 3, 5, 7}, {}},
        {"a bar 500 ms longer does not repeat the others",
         {0, 1000, 2000, 3000, 4500},
         {3, 3, 3, 3, 7},
         {{0, {0, 2, 4}}}},
    };

    for (const auto& c : cases)
    {
        Track track;
        for (size_t b = 0; b < c.barTimes.size(); ++b)
        {
            track.addChord(bar(c.barTimes[b]));
            track.addChord(notes(c.barTimes[b] + 100, {{1, c.fretPerBar[b]}}));
        }

        std::map<int, std::set<int>> result;
        Track::findRepeatedBars(track, result);
        EXPECT_EQ(result, c.expected) << c.name;
    }
}
