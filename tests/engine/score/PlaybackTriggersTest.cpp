/*
 * Tests PlaybackTriggers against FakeControl, which counts play and stop calls and reports a
 * position and track set by each test. cueTrack holds a bar at 0, a chord at 200 sounding 40 and
 * 47, and a chord at 1000 sounding 52. The tests cover starting playback when an incoming
 * note-change event hits the cue chord, moving the cue after a start, stopping at a set time, and
 * follow choosing play or stop from matched notes.
 */
#include "SongModelFixtures.h"

#include "engine/score/ChordNotes.h"
#include "engine/score/PlaybackTriggers.h"

#include <gtest/gtest.h>

using namespace songtest;

namespace
{
struct FakeControl : PlaybackControl
{
    double position = 0.0;
    Track::Ptr track;
    int plays = 0;
    int stops = 0;

    double getPositionMs() override { return position; }
    // Both calls count themselves and report success, so the tests can read how often the triggers
    // fired.
    bool play() override { return ++plays > 0; }
    bool stopPlayback() override { return ++stops > 0; }
    Track* getPlayerTrack() override { return track.get(); }
};

Track::Ptr cueTrack()
{
    Track::Ptr track = new Track();
    track->addChord(bar(0));
    track->addChord(notes(200, {{0, 0}, {1, 2}})); // 40, 47
    track->addChord(notes(1000, {{2, 2}}));        // 52
    return track;
}

EngineEvent noteChanges(std::initializer_list<int> pitches, int kind = EngineEvent::noteChanges)
{
    // Wraps the pitches in an event of the given kind with a null third argument; the default kind
    // is the note-change kind that startOnChord reacts to.
    return EngineEvent(chordOfPitches(pitches), kind, nullptr);
}
} // namespace

TEST(PlaybackTriggers, StartOnChordNeedsTheCue)
{
    struct Case
    {
        const char* name;
        EngineEvent event;
        int plays;
    };
    // One cue pitch among ten is enough, but an event of eleven pitches starts nothing.
    const Case cases[] = {
        {"a cue pitch", noteChanges({47}), 1},
        {"one of ten", noteChanges({40, 60, 61, 62, 63, 64, 65, 66, 67, 68}), 1},
        {"one of eleven", noteChanges({40, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69}), 0},
        {"no cue pitch", noteChanges({50}), 0},
        {"not a note-change event", noteChanges({47}, EngineEvent::noteState), 0},
    };

    for (const auto& c : cases)
    {
        FakeControl control;
        control.track = cueTrack();
        PlaybackTriggers triggers(control);
        triggers.cue();
        // The cue is placed on the chord at 200, not on the bar chord at time 0.
        ASSERT_EQ(triggers.getCueChord().time, 200);

        triggers.startOnChord(c.event);
        EXPECT_EQ(control.plays, c.plays) << c.name;
    }
}

TEST(PlaybackTriggers, NoteOffsDoNotStartPlayback)
{
    FakeControl control;
    control.track = cueTrack();
    PlaybackTriggers triggers(control);
    triggers.cue();

    auto event = noteChanges({47});
    // A velocity of 0 makes this a note-off, which starts nothing even though pitch 47 matches the
    // cue.
    event.chord.notes[0]->velocity = 0;
    triggers.startOnChord(event);
    EXPECT_EQ(control.plays, 0);
}

TEST(PlaybackTriggers, StartingMovesTheCueToTheNextChord)
{
    FakeControl control;
    control.track = cueTrack();
    control.position = 500.0;
    PlaybackTriggers triggers(control);
    triggers.cue();

    triggers.startOnChord(noteChanges({40}));
    EXPECT_EQ(control.plays, 1);
    EXPECT_EQ(triggers.getCueChord().time, 1000);

    triggers.startOnChord(noteChanges({40}));
    // After starting, the cue moves to the chord at 1000, which sounds only 52; 40 no longer
    // matches.
    EXPECT_EQ(control.plays, 1) << "the new cue holds only 52";
    triggers.startOnChord(noteChanges({52}));
    EXPECT_EQ(control.plays, 2);
}

TEST(PlaybackTriggers, StopAtTime)
{
    FakeControl control;
    PlaybackTriggers triggers(control);
    triggers.setStopTime(2000);

    triggers.stopAtTime(2500.0);
    // Without a player track, stopAtTime does nothing even past the stop time.
    EXPECT_EQ(control.stops, 0) << "without a track nothing stops";

    control.track = cueTrack();
    triggers.stopAtTime(1999.4);
    EXPECT_EQ(control.stops, 0);
    // The stop fires from 1999.5 on and not at 1999.4, as if the time were rounded to the nearest
    // millisecond before it is compared with 2000.
    triggers.stopAtTime(1999.5);
    EXPECT_EQ(control.stops, 1);
}

TEST(PlaybackTriggers, FollowPlaysWhilePlayedChordsKeepUp)
{
    struct Case
    {
        const char* name;
        double time;
        bool markChord;
        int plays, stops;
    };
    const Case cases[] = {
        {"chord was played", 1100.0, true, 1, 0},
        {"chord was missed", 1100.0, false, 0, 1},
        {"within 50 ms", 1150.0, false, 0, 1},
        {"too far from any chord", 1151.0, false, 0, 0},
    };

    for (const auto& c : cases)
    {
        FakeControl control;
        control.track = cueTrack();
        if (c.markChord)
            markMatched(*control.track->getChord(2)->notes[0]);
        PlaybackTriggers triggers(control);

        // A matched chord plays, an unmatched one at 1100 or 1150 stops playback, and at 1151
        // neither happens.
        triggers.follow(c.time);
        EXPECT_EQ(control.plays, c.plays) << c.name;
        EXPECT_EQ(control.stops, c.stops) << c.name;
    }
}
