/*
 * Unit tests that set GuitarRecognitionProcessor4's internal state by hand, call one method, and
 * inspect the result. The state includes the note salience history, the onset mark tables,
 * liveTracks, framePeriodMs and polyphony. The methods covered are onset candidate selection
 * (selectOnsetCandidates), track admission (addNoteTrack), the neighbour rule
 * (applyNeighbourRule), clearing of finished tracks (eraseFinishedTracks) and the onset threshold
 * tables (updateOnsetTables). Most tests are tables of cases that change one input from a baseline
 * to just past a threshold, so each row names the single rule it trips.
 */
#include "recognition/GuitarRecognitionProcessor4.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using Recogniser = GuitarRecognitionProcessor4;

// The defaults describe a candidate that passes every onset test. A case row sets fields in
// declaration order, so a row overrides only its leading fields and keeps the defaults after them.
struct OnsetCase
{
    const char* name;
    bool selected = false;
    float rl = 0.5f;
    int note = 52;
    float strength = 12.1f;
    float onsetStrength = 25.0f;
    float onsetAge = 15.0f;
    float peakStrength = 5.0f;
    int peakNote = 52;
    float before = 0.8f, now = 1.0f;
    float strongAge = 15.0f;
};

TEST(OnsetSelection, CandidatesNeedARiseARecentOnsetAndConfirmation)
{
    // Each failing row moves one value across its bar: rl 0.5 to 0.44, onset age 15 to 16 ms,
    // strength 12.1 to 12, onset strength 25 to 20, peak strength 5 to 4. The last two rows use
    // notes 39 and 88, which fall outside history rows 0 to 47.
    const OnsetCase cases[] = {
        {"all tests pass", true},
        {"result explains too little", false, 0.44f},
        {"onset 16 ms old", false, 0.5f, 52, 12.1f, 25.0f, 16.0f},
        {"flat history", false, 0.5f, 52, 12.1f, 25.0f, 15.0f, 5.0f, 52, 1.0f, 1.0f},
        {"strength 12 is not above 3 at rl 0.5", false, 0.5f, 52, 12.0f},
        {"onset strength 20 is not above 5", false, 0.5f, 52, 12.1f, 20.0f},
        {"peak strength 4 is not above 1", false, 0.5f, 52, 12.1f, 25.0f, 15.0f, 4.0f},
        {"peak filter names another note", false, 0.5f, 52, 12.1f, 25.0f, 15.0f, 5.0f, 53},
        {"note below the lowest string has no history", false, 0.5f, 39},
        {"note past the 48-note window", false, 0.5f, 88},
    };
    for (const OnsetCase& c : cases)
    {
        auto r = std::make_unique<Recogniser>(10, 44100);
        r->framePeriodMs = 5.8f;
        // History rows start at note 40, so note 52 is row 12, note 39 is row -1 and note 88 is
        // row 48; both of the latter skip the history.
        const int row = c.note - 40;
        if (row >= 0 && row < 48)
        {
            r->noteSalienceHistory.row(row)[0] = c.now;
            r->noteSalienceHistory.row(row)[17] = c.before; // 3 frames (20 ms) back
        }
        // Notes 39 and 88 still get onset marks, so those two cases fail on the missing history
        // alone.
        if (c.note >= 0 && c.note < 128)
        {
            r->onsetMarks[c.note] = {c.onsetAge, c.onsetStrength};
            r->strongOnsetMarks[c.note] = {c.strongAge, c.onsetStrength};
        }

        FilterResult mainResult, peakResult;
        // The candidate's rl value is carried in slot 3 of explainedFraction.
        mainResult.explainedFraction[3] = c.rl;
        PitchCandidate e;
        e.note = c.note;
        e.pitch = (float)c.note + 0.1f;
        e.strength = c.strength;
        e.pitchClassNote = c.note;
        // Harmonic positions 10.7 and 21.2 read bins 10 and 21, which hold 3 and 5 below; their
        // mean, 4, is the level checked after selection.
        e.harmonicCount = 2;
        e.harmonics[0] = 10.7f;
        e.harmonics[1] = 21.2f;
        mainResult.candidates.push_back(e);
        PitchCandidate p = e;
        p.note = c.peakNote;
        p.strength = c.peakStrength;
        // The peak filter's copy differs from the main candidate only in note and strength, so the
        // peak cases test just those two values.
        peakResult.candidates.push_back(p);

        std::vector<float> w(1024, 0.0f);
        w[10] = 3.0f;
        w[21] = 5.0f;
        std::vector<PitchCandidate> out;
        r->selectOnsetCandidates(peakResult, mainResult, w.data(), out);
        ASSERT_EQ(out.size(), c.selected ? 1u : 0u) << c.name;
        if (c.selected)
        {
            EXPECT_FLOAT_EQ(out[0].level, 4.0f) << "mean at the truncated harmonic bins";
            EXPECT_TRUE(out[0].strongOnset);
        }
    }
}

TEST(OnsetSelection, StrongOnsetNeedsItsOwnRecentMarkAndTheOwnPitchClass)
{
    for (bool ownClass : {true, false})
        for (float strongAge : {15.0f, 16.0f})
        {
            Recogniser r(10, 44100);
            r.noteSalienceHistory.row(12)[0] = 1.0f;
            // Onset age 0 keeps the ordinary onset test passing, so only the strong-onset flag
            // varies across the loop.
            r.onsetMarks[52] = {0.0f, 25.0f};
            r.strongOnsetMarks[52] = {strongAge, 25.0f};
            FilterResult mainResult, peakResult;
            mainResult.explainedFraction[1] = 1.0f;
            PitchCandidate e;
            e.note = 52;
            e.pitch = 52.0f;
            e.strength = 10.0f;
            e.pitchClassNote = ownClass ? 52 : 40;
            mainResult.candidates.push_back(e);
            peakResult.candidates.push_back(e);
            // With all-zero weights and no harmonics set, the selected candidate's level must be
            // 0.
            std::vector<float> w(1024, 0.0f);
            std::vector<PitchCandidate> out;
            r.selectOnsetCandidates(peakResult, mainResult, w.data(), out);
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(out[0].strongOnset, ownClass && strongAge < 16.0f) << ownClass << " " << strongAge;
            EXPECT_EQ(out[0].level, 0.0f) << "no harmonics: level 0";
        }
}

NoteTrack makeTrack(float pitch, int frames, bool strongOnset = false, bool decaying = false,
                    float strength = 1.0f)
{
    NoteTrack t;
    t.record.start(1, (int)std::floor(pitch + 0.5f), 100, pitch);
    t.record.frames = frames;
    t.record.stringIndex = -1;
    t.trackingPitchRing.reset(pitch);
    t.harmonicEnergyRing.reset(1.0f);
    t.strongOnset = strongOnset;
    t.decaying = decaying;
    t.strength = strength;
    return t;
}

TEST(TrackAdmission, NewTracksAreAdmittedReattackOrDropped)
{
    struct Case
    {
        const char* name;
        NoteTrack live;
        float liveEnergyNow; // the live track's newest harmonic energy against 1 three frames back
        NoteTrack incoming;
        bool admitted;
        bool reattacked;
    };
    // Each case holds the live note 45 and an incoming pitch 45.5, except the first (note 52) and
    // the last (a live 44.6 against 45.45). Only the re-attack row meets every condition: the live
    // track is decaying and 30 frames old, its energy rose 1.3-fold over three frames, and the
    // incoming track has a strong onset and strength 2.5.
    const Case cases[] = {
        {"no collision: admitted", makeTrack(45.0f, 30, false, true), 1.0f, makeTrack(52.0f, 1), true, false},
        {"collision without strong onset", makeTrack(45.0f, 30, false, true), 2.0f, makeTrack(45.5f, 1),
         false, false},
        {"young neighbour blocks", makeTrack(45.0f, 13, false, true), 2.0f, makeTrack(45.5f, 1, true), false,
         false},
        {"not decaying", makeTrack(45.0f, 30, false, false), 2.0f, makeTrack(45.5f, 1, true), false, false},
        {"energy rose too little", makeTrack(45.0f, 30, false, true), 1.2f, makeTrack(45.5f, 1, true), false,
         false},
        {"re-attack", makeTrack(45.0f, 30, false, true), 1.3f, makeTrack(45.5f, 1, true, false, 2.5f), true,
         true},
        {"same note 0.9 apart still collides", makeTrack(44.6f, 30, false, false), 2.0f, makeTrack(45.45f, 1),
         false, false},
    };
    for (const Case& c : cases)
    {
        Recogniser r(10, 44100);
        r.framePeriodMs = 5.8f;
        NoteTrack live = c.live;
        // Pushes the newest energy onto a ring reset to 1, so liveEnergyNow is the rise over the
        // value three frames back.
        live.harmonicEnergyRing.push(c.liveEnergyNow);
        live.record.stringIndex = 2;
        // A note-60 track at index 0 takes part in string assignment and collision checks
        // alongside the live track.
        r.liveTracks.push_back(makeTrack(60.0f, 40));
        r.liveTracks.push_back(live);

        EXPECT_EQ(r.addNoteTrack(c.incoming), c.admitted) << c.name;
        if (c.reattacked)
        {
            ASSERT_EQ(r.liveTracks.size(), 2u) << c.name;
            const NoteTrack& q = r.liveTracks[1];
            // The re-attacked track takes the incoming note and restarts at frame 1 while keeping
            // string 2; no third track is added.
            EXPECT_EQ(q.record.note, 46) << c.name;
            EXPECT_EQ(q.record.stringIndex, 2) << "a re-attacked track keeps its string";
            EXPECT_EQ(q.record.frames, 1) << c.name;
            EXPECT_FLOAT_EQ(r.getLevel(), 0.5f) << c.name;
            EXPECT_FLOAT_EQ(r.getNoteLevel(46), 0.5f) << c.name;
        }
        else if (c.admitted)
        {
            ASSERT_EQ(r.liveTracks.size(), 3u) << c.name;
            EXPECT_EQ(r.liveTracks[2].record.note, 52);
            // Admission reassigns every string. Here notes 45, 52 and 60 get strings 3, 4 and 5,
            // replacing the string 2 set by hand.
            EXPECT_EQ(r.liveTracks[1].record.stringIndex, 3) << "strings re-run on admission";
            EXPECT_EQ(r.liveTracks[2].record.stringIndex, 4);
            EXPECT_EQ(r.liveTracks[0].record.stringIndex, 5);
        }
        else
            EXPECT_EQ(r.liveTracks.size(), 2u) << c.name;
    }
}

TEST(TrackAdmission, FinishedTracksAndSecondOfTheSameNoteAreDropped)
{
    Recogniser r(10, 44100);
    NoteTrack finished = makeTrack(50.0f, 1, true);
    finished.finished = true;
    EXPECT_FALSE(r.addNoteTrack(finished));
    EXPECT_TRUE(r.addNoteTrack(makeTrack(50.0f, 1, true)));
    // 50.1 rounds to note 50, the same note as the track just admitted, so it is refused.
    EXPECT_FALSE(r.addNoteTrack(makeTrack(50.1f, 1, true))) << "the first is younger than 100 ms";
    EXPECT_EQ(r.liveTracks.size(), 1u);
}

TEST(TrackAdmission, MonophonicAdmissionEndsEveryOtherNote)
{
    Recogniser r(10, 44100);
    // With polyphony 1, admitting a note marks every other live track finished; they stay in the
    // list until eraseFinishedTracks runs.
    r.polyphony = 1;
    r.liveTracks.push_back(makeTrack(40.0f, 50));
    r.liveTracks.push_back(makeTrack(47.0f, 50));
    ASSERT_TRUE(r.addNoteTrack(makeTrack(64.0f, 1)));
    ASSERT_EQ(r.liveTracks.size(), 3u);
    EXPECT_TRUE(r.liveTracks[0].finished);
    EXPECT_TRUE(r.liveTracks[1].finished);
    EXPECT_FALSE(r.liveTracks[2].finished);
    EXPECT_EQ(r.liveTracks[2].record.stringIndex, 5);
    r.eraseFinishedTracks();
    ASSERT_EQ(r.liveTracks.size(), 1u);
    EXPECT_EQ(r.liveTracks[0].record.note, 64);
}

TEST(NeighbourRule, TheOlderOfTwoCloseTracksEnds)
{
    struct Case
    {
        const char* name;
        float pitchA, pitchB;
        int framesA, framesB;
        bool endsA, endsB;
    };
    // Tracks less than 1.5 apart collide and the one with more frames ends; at equal age the one
    // earlier in liveTracks ends. At exactly 1.5 apart neither ends.
    const Case cases[] = {
        {"1.4 apart: the older ends", 45.2f, 46.6f, 20, 12, true, false},
        {"the later one older", 45.2f, 46.6f, 12, 20, false, true},
        {"1.5 apart: neither", 45.0f, 46.5f, 20, 12, false, false},
        {"equal age: the earlier ends", 45.0f, 46.0f, 12, 12, true, false},
    };
    for (const Case& c : cases)
    {
        Recogniser r(10, 44100);
        r.liveTracks.push_back(makeTrack(c.pitchA, c.framesA));
        r.liveTracks.push_back(makeTrack(c.pitchB, c.framesB));
        r.applyNeighbourRule();
        EXPECT_EQ(r.liveTracks[0].finished, c.endsA) << c.name;
        EXPECT_EQ(r.liveTracks[1].finished, c.endsB) << c.name;
        r.eraseFinishedTracks();
        EXPECT_EQ(r.liveTracks.size(), 2u - (c.endsA ? 1 : 0) - (c.endsB ? 1 : 0)) << c.name;
    }
}

TEST(OnsetTables, ThresholdsFollowTheStrongestRecentOnset)
{
    struct Case
    {
        float earlierPeak, strength;
        bool marked, strong;
    };
    const Case cases[] = {
        {9.0f, 6.0f, true, false},   // t1 5, t2 10
        {40.0f, 6.0f, false, false}, // t1 = t2 = 13.2
        {9.0f, 10.5f, true, true},   {40.0f, 13.3f, true, true}, {0.0f, 5.0f, false, false},
    };
    for (const Case& c : cases)
    {
        Recogniser r(10, 44100);
        FilterResult earlier, now;
        PitchCandidate e;
        e.note = 30;
        e.strength = c.earlierPeak;
        earlier.candidates.push_back(e);
        // The first call records note 30's peak, which sets the thresholds the second call applies
        // to note 55.
        r.updateOnsetTables(earlier, 6);
        // Clears note 30's own marks so that only note 55's marks can show whether the second call
        // marked an onset.
        r.onsetMarks[30] = OnsetMark();
        r.strongOnsetMarks[30] = OnsetMark();

        PitchCandidate p;
        p.note = 55;
        p.strength = c.strength;
        now.candidates.push_back(p);
        r.updateOnsetTables(now, 6);
        // A msSinceOnset of 0 means the second call marked note 55 at this frame.
        EXPECT_EQ(r.onsetMarks[55].msSinceOnset == 0.0f, c.marked) << c.earlierPeak << " " << c.strength;
        EXPECT_EQ(r.strongOnsetMarks[55].msSinceOnset == 0.0f, c.strong)
            << c.earlierPeak << " " << c.strength;
        if (c.marked)
        {
            EXPECT_EQ(r.onsetMarks[55].strength, c.strength);
        }
    }
}
} // namespace
