/*
 * Tests the fretting-hand model used to annotate tablature. A GripWindow keeps a base fret and a
 * grid of six strings by five cells, where cell 0 is the open string and cells 1 to 4 hold frets
 * base to base + 3. Over that grid, finger placements are enumerated and a cost is given to moving
 * from one placement to the next. Two track passes then group chords into hand positions and give
 * each note a finger. The helpers build chords and tracks from (string, fret) pairs and read back
 * positions and fingers. The last test runs Track::annotate end to end, where the string count and
 * settings[0] decide which passes take effect.
 */
#include "engine/score/FingerAnnotator.h"
#include "engine/score/GlobalGripAnnotator.h"
#include "engine/score/GripWindow.h"
#include "engine/score/Track.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

namespace
{
using Fretting = std::vector<std::pair<int, int>>; // (string, fret) pairs

// Builds a chord of kind 0 with one note per pair, each at velocity 100, with string and fret
// taken as given; an empty list gives a chord without notes.
TabChord chordOf(const Fretting& notes)
{
    TabChord chord;
    chord.kind = 0;
    for (auto [s, f] : notes)
    {
        auto* note = new TabNote();
        note->stringIndex = (uint8_t)s;
        note->fret = (uint8_t)f;
        note->velocity = 100;
        chord.notes.add(note);
    }
    return chord;
}

// Chord i starts at time 100 * i, so the chords keep their list order in the track; an empty
// fretting adds a chord without notes.
void fillTrack(Track& track, const std::vector<Fretting>& chords)
{
    int time = 0;
    for (const Fretting& notes : chords)
    {
        auto chord = std::make_unique<TabChord>(chordOf(notes));
        chord->time = time;
        time += 100;
        track.addChord(std::move(chord));
    }
}

// Every note must be accepted, so the frettings passed here must fit one window; a refusal fails
// the calling test.
GripWindow windowOf(const Fretting& notes)
{
    GripWindow w;
    for (auto [s, f] : notes)
        EXPECT_TRUE(w.markNote(s, f)) << s << "/" << f;
    return w;
}

// Places the given fingers (string, cell, finger) on an otherwise empty window based at the fret.
GripWindow fingered(int base, std::initializer_list<std::tuple<int, int, int>> fingers, int barreCell = 0,
                    int barreFinger = 0)
{
    // A barreCell of 0 means no barre; the "barre released" cost cases rely on the defaults to
    // build windows without one.
    GripWindow w;
    w.base = (int8_t)base;
    for (auto [s, c, f] : fingers)
        w.cell(s, c) = (uint8_t)f;
    w.barreCell = (uint8_t)barreCell;
    w.barreFinger = (uint8_t)barreFinger;
    return w;
}

// Returns the handPosition of every chord in track order, so index i matches the chord added i-th
// by fillTrack.
std::vector<int> positionsOf(const Track& track)
{
    std::vector<int> result;
    for (int i = 0; i < track.getNumChords(); ++i)
        result.push_back(track.getChord(i)->handPosition);
    return result;
}

// The finger of each note of a chord, in note order.
std::vector<int> fingersOf(const Track& track, int index)
{
    // An open or unfingered note reads 0 here.
    std::vector<int> result;
    for (const auto* note : track.getChord(index)->notes)
        result.push_back(note->finger);
    return result;
}
} // namespace

TEST(GripWindow, EmptyWindowAndItsSize)
{
    const GripWindow w;
    for (int s = 0; s < 6; ++s)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(w.cell(s, c), GripWindow::empty);
    EXPECT_EQ(w.base, 0);
    EXPECT_EQ(w.barreCell, 0);
    EXPECT_EQ(w.barreFinger, 0);
    // 33 bytes is 6 strings times 5 one-byte cells plus base, barreCell and barreFinger; the
    // memcmp checks below compare every byte of the window.
    EXPECT_EQ(sizeof(GripWindow), 33u);
}

TEST(GripWindow, MarkingNotesPlacesAndMovesTheFretWindow)
{
    struct Case
    {
        const char* what;
        Fretting before;
        int string, fret;
        bool accepted;
        int base;
    };
    // At base 5 the window covers frets 5 to 8. Fret 3 can lower the base to 3 only while the held
    // frets still fit under 3 + 3 = 6, so it works with 6 held but not with 7 or 8. Fret 200
    // cannot be stored in the signed byte used for base.
    const Case cases[] = {
        {"first fretted note places the window", {}, 2, 5, true, 5},
        {"top fret of the window", {{0, 5}}, 1, 8, true, 5},
        {"fret 9 does not join a window at 5", {{0, 5}}, 1, 9, false, 5},
        {"fret 3 moves the window down", {{0, 5}, {2, 6}}, 1, 3, true, 3},
        {"fret 3 refused while fret 7 is held", {{0, 5}, {2, 7}}, 1, 3, false, 5},
        {"fret 3 refused while fret 8 is held", {{0, 5}, {2, 8}}, 1, 3, false, 5},
        {"fret 1 is four below a window at 5", {{0, 5}}, 1, 1, false, 5},
        {"an open string never moves the window", {{0, 5}}, 1, 0, true, 5},
        {"no seventh string", {}, 6, 3, false, 0},
        {"no fret beyond a signed byte", {}, 0, 200, false, 0},
    };

    for (const Case& c : cases)
    {
        GripWindow w = windowOf(c.before);
        const GripWindow saved = w;
        EXPECT_EQ(w.markNote(c.string, c.fret), c.accepted) << c.what;
        EXPECT_EQ(w.base, c.base) << c.what;
        if (c.accepted)
        {
            // Fretted notes map to 1 + fret - base; for example, fret 8 at base 5 lands in cell 4,
            // the top cell, and fret 3 after a move to base 3 lands in cell 1.
            const int cellIndex = c.fret == 0 ? 0 : 1 + c.fret - w.base;
            EXPECT_EQ(w.cell(c.string, cellIndex), GripWindow::pressed) << c.what;
            // Earlier notes keep their frets after a move.
            for (auto [s, f] : c.before)
                EXPECT_EQ(w.cell(s, 1 + f - w.base), GripWindow::pressed) << c.what;
        }
        else
        {
            // A refused note must leave the whole window untouched, base included, so callers can
            // try a note without saving the window themselves.
            EXPECT_EQ(0, std::memcmp(&w, &saved, sizeof(GripWindow))) << c.what << ": nothing changes";
        }
    }
}

TEST(GripWindow, ShiftRefusesToPushOutHeldCells)
{
    GripWindow w = windowOf({{0, 5}, {1, 6}}); // cells 1 and 2
    // shift(n) lowers base by n and moves each held cell n places up, so every note keeps its
    // fret: base 5 with cells 1 and 2 becomes base 3 with cells 3 and 4. A shift that would push a
    // held cell into cell 0 or past cell 4 is refused.
    EXPECT_TRUE(w.shift(0));
    EXPECT_FALSE(w.shift(-1)) << "cell 1 is held";
    EXPECT_FALSE(w.shift(3)) << "cell 2 would leave the top";
    EXPECT_TRUE(w.shift(2));
    EXPECT_EQ(w.base, 3);
    EXPECT_EQ(w.cell(0, 3), GripWindow::pressed);
    EXPECT_EQ(w.cell(1, 4), GripWindow::pressed);
    EXPECT_EQ(w.cell(0, 1), GripWindow::empty);
    EXPECT_FALSE(w.shift(1));
    EXPECT_TRUE(w.shift(-2));
    EXPECT_EQ(w.base, 5);
    EXPECT_EQ(w.cell(0, 1), GripWindow::pressed);
}

TEST(GripWindow, AddNoteKeepsOneFretPerString)
{
    GripWindow w;
    // An open note occupies the string just as a fret does: after fret 0, string 0 refuses fret 3.
    // Adding the same fret again is accepted without change.
    EXPECT_TRUE(w.addNote(0, 0));
    EXPECT_FALSE(w.addNote(0, 3)) << "string 0 sounds open";
    EXPECT_TRUE(w.addNote(1, 3));
    EXPECT_TRUE(w.addNote(1, 3)) << "the same fret again";
    EXPECT_FALSE(w.addNote(1, 4)) << "string 1 is held at fret 3";
    EXPECT_FALSE(w.addNote(1, 0));
    EXPECT_TRUE(w.addNote(2, 4));
}

TEST(GripWindow, AddNoteRefusesWhatNoHandCanFinger)
{
    // Frets 1 to 4 on strings 5 down to 2 take all four fingers; a further note at fret 3 on string 1
    // cannot share a barre with string 3 because frets 1 and 2 sound beneath it.
    GripWindow w;
    for (auto [s, f] : Fretting{{5, 1}, {4, 2}, {3, 3}, {2, 4}})
        ASSERT_TRUE(w.addNote(s, f));
    EXPECT_FALSE(w.addNote(1, 3));
}

TEST(GripWindow, PlaceNoteClearsFingersAndBarre)
{
    GripWindow w = fingered(3, {{0, 1, 1}, {1, 1, 1}, {2, 3, 3}}, 1, 1);
    w.cell(5, 0) = GripWindow::pressed;
    // At base 3, fret 4 lands in cell 2. Placing a note turns every finger number back into
    // pressed and a pressed cell 0 into open, and it drops the barre, so the window has to be
    // fingered again afterwards.
    ASSERT_TRUE(w.placeNote(3, 4));
    EXPECT_EQ(w.cell(0, 1), GripWindow::pressed);
    EXPECT_EQ(w.cell(2, 3), GripWindow::pressed);
    EXPECT_EQ(w.cell(3, 2), GripWindow::pressed);
    EXPECT_EQ(w.cell(5, 0), GripWindow::open);
    EXPECT_EQ(w.barreCell, 0);
    EXPECT_EQ(w.barreFinger, 0);
}

TEST(Fingerings, BarreOverAColumnWithNothingBeneath)
{
    // F major at the first fret: 1 3 3 2 1 1.
    GripWindow w;
    for (auto [s, f] : Fretting{{0, 1}, {1, 3}, {2, 3}, {3, 2}, {4, 1}, {5, 1}})
        ASSERT_TRUE(w.addNote(s, f));

    std::vector<GripWindow> placements;
    // In these calls the second argument is the first finger allowed, the fourth allows a barre
    // and the fifth asks only whether a fingering exists. Six fretted notes fit only with finger 1
    // barring cell 1, and fingers 2 to 4 take the other cells.
    EXPECT_TRUE(enumerateFingerings(w, 1, &placements, true, false));
    ASSERT_EQ(placements.size(), 1u);
    const GripWindow& p = placements[0];
    EXPECT_EQ(p.barreCell, 1);
    EXPECT_EQ(p.barreFinger, 1);
    // Strings 1 and 2 both sit in cell 3, yet they get different fingers, 3 and 4.
    const int expected[6][2] = {{1, 1}, {3, 3}, {3, 4}, {2, 2}, {1, 1}, {1, 1}}; // cell, finger per string
    for (int s = 0; s < 6; ++s)
        EXPECT_EQ(p.cell(s, expected[s][0]), expected[s][1]) << "string " << s;

    EXPECT_FALSE(enumerateFingerings(w, 2, nullptr, true, true)) << "a barre on finger 2 leaves one short";
    EXPECT_FALSE(enumerateFingerings(w, 1, nullptr, false, true)) << "six fretted notes need the barre";
}

TEST(Fingerings, OpenStringBeneathForbidsTheBarre)
{
    // Fret 2 on strings 2 and 4 with string 3 sounding open between them.
    GripWindow w;
    for (auto [s, f] : Fretting{{2, 2}, {3, 0}, {4, 2}})
        ASSERT_TRUE(w.addNote(s, f));

    std::vector<GripWindow> placements;
    // A barre at fret 2 would also press string 3, which must sound open. The only fingering
    // therefore puts fingers 1 and 2 side by side in cell 1.
    EXPECT_TRUE(enumerateFingerings(w, 1, &placements, true, true));
    ASSERT_EQ(placements.size(), 1u);
    EXPECT_EQ(placements[0].barreCell, 0);
    EXPECT_EQ(placements[0].cell(2, 1), 1);
    EXPECT_EQ(placements[0].cell(4, 1), 2);
}

TEST(Fingerings, TwoCellColumnOffersBarreAndSingleFingers)
{
    GripWindow w;
    for (auto [s, f] : Fretting{{4, 5}, {5, 5}})
        ASSERT_TRUE(w.addNote(s, f));

    std::vector<GripWindow> placements;
    // Two notes in the same cell can be taken either by one barring finger or by two fingers.
    enumerateFingerings(w, 1, &placements, true, false);
    bool withBarre = false, withoutBarre = false;
    for (const GripWindow& p : placements)
    {
        if (p.barreCell == 1 && p.cell(4, 1) == 1 && p.cell(5, 1) == 1)
            withBarre = true;
        if (p.barreCell == 0 && p.cell(4, 1) == 1 && p.cell(5, 1) == 2)
            withoutBarre = true;
    }
    EXPECT_TRUE(withBarre);
    EXPECT_TRUE(withoutBarre);

    std::vector<GripWindow> checked;
    // When only checking, enumeration stops at the first fitting placement.
    enumerateFingerings(w, 1, &checked, true, true);
    EXPECT_EQ(checked.size(), 1u) << "a check explores no alternatives";
}

TEST(Fingerings, SkipsAFingerAfterAGap)
{
    // Frets 5 and 7: the middle finger may stay unused over the empty fret 6.
    GripWindow w;
    for (auto [s, f] : Fretting{{3, 5}, {2, 7}})
        ASSERT_TRUE(w.addNote(s, f));

    std::vector<GripWindow> placements;
    // Frets 5 and 7 sit in cells 1 and 3. Finger 3 may take cell 3 as well as finger 2, which
    // leaves finger 2 unused over the empty cell 2.
    enumerateFingerings(w, 1, &placements, true, false);
    bool adjacent = false, skipped = false;
    for (const GripWindow& p : placements)
    {
        adjacent = adjacent || (p.cell(3, 1) == 1 && p.cell(2, 3) == 2);
        skipped = skipped || (p.cell(3, 1) == 1 && p.cell(2, 3) == 3);
    }
    EXPECT_TRUE(adjacent);
    EXPECT_TRUE(skipped);
}

TEST(Fingerings, TransitionCosts)
{
    const GripWindow empty;
    const GripWindow all = fingered(5, {{0, 1, 1}, {1, 2, 2}, {2, 3, 3}, {3, 4, 4}});
    const GripWindow moved = fingered(6, {{0, 1, 1}, {1, 2, 2}, {2, 3, 3}, {3, 4, 4}});
    const GripWindow threeSame = fingered(5, {{0, 1, 1}, {1, 2, 2}, {2, 3, 3}});
    const GripWindow barreAt5 = fingered(5, {{0, 1, 1}, {5, 1, 1}, {2, 3, 3}}, 1, 1);
    const GripWindow barreAt7 = fingered(7, {{0, 1, 1}, {5, 1, 1}}, 1, 1);
    const GripWindow barreFinger2 = fingered(5, {{0, 2, 2}, {5, 2, 2}}, 2, 2);
    const GripWindow barreFinger3 = fingered(5, {{0, 3, 3}, {5, 3, 3}}, 3, 3);
    const GripWindow finger1AtBarre = fingered(5, {{5, 1, 1}});

    struct Case
    {
        const char* what;
        GripWindow a, b;
        float cost;
    };
    // Each expected cost is written as a sum. It starts at 0.1, or 1.1 where the hands rest at
    // different frets. It adds 2 for each of the four fingers not kept in place, which counts a
    // finger unused in both windows, so two empty windows cost 0.1 + 4 × 2. Some cases add a
    // further barre term.
    const Case cases[] = {
        {"identical, all four fingers", all, all, 0.1f},
        {"two empty windows", empty, empty, 8.1f},
        {"whole hand one fret up", all, moved, 1.1f + 8.0f},
        {"little finger lifted", all, threeSame, 0.1f + 2.0f},
        {"empty to a full hand", empty, all, 1.1f + 8.0f},
        // Barre: fingers 2, 3 and 4 differ (3 is placed in one only), the barre stays.
        {"same barre", barreAt5, barreAt5, 0.1f + 4.0f},
        {"barre moved, same finger", barreAt5, barreAt7, 1.1f + 8.0f + 1.0f},
        // Barre at fret 6 by finger 2 and at fret 7 by finger 3: base + cell - finger = 5 for both, and the
        // index finger would rest at fret 5 in both.
        {"barre moved with its finger", barreFinger2, barreFinger3, 0.1f + 8.0f},
        {"barre released, finger 1 stays at the barre fret", barreAt7, fingered(7, {{5, 1, 1}}),
         0.1f + 6.0f + 1.0f},
        {"barre released, finger 1 elsewhere", barreAt5, fingered(9, {{5, 1, 1}}), 1.1f + 8.0f + 2.0f},
        {"barre made from a single finger", finger1AtBarre, barreAt5, 0.1f + 6.0f + 1.0f},
    };

    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(fingeringTransitionCost(c.a, c.b), c.cost) << c.what;
        // The cost must not depend on the order of the two windows, so each case is also checked
        // reversed.
        EXPECT_FLOAT_EQ(fingeringTransitionCost(c.b, c.a), c.cost) << c.what << " (reversed)";
    }
}

TEST(GripAnnotation, TryAddChordAndItsCost)
{
    GripWindow w;
    uint8_t flag = 1;

    // A chord without notes is accepted and does not place the window.
    EXPECT_TRUE(GlobalGripAnnotator::tryAddChord(w, flag, chordOf({})));
    EXPECT_EQ(w.base, 0);

    // Single notes while there is no grip yet may pile up on one string.
    for (int fret : {1, 2, 3})
        EXPECT_TRUE(GlobalGripAnnotator::tryAddChord(w, flag, chordOf({{0, fret}})));
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(w.countExtraCells(), 2);

    GripSearchState state;
    state.window = w;
    state.noGrip = 1;
    // The same window is costed with and without noGrip set; the two results differ, 1.0 against
    // 2.0.
    EXPECT_FLOAT_EQ(GlobalGripAnnotator::chordCost(state), 1.0f);
    state.noGrip = 0;
    EXPECT_FLOAT_EQ(GlobalGripAnnotator::chordCost(state), 2.0f);

    const GripWindow saved = w;
    // A failed try must restore the window byte for byte and leave the flag as it was.
    EXPECT_FALSE(GlobalGripAnnotator::tryAddChord(w, flag, chordOf({{2, 2}, {3, 2}}))) << "two extra cells";
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(0, std::memcmp(&w, &saved, sizeof(GripWindow)));

    GripWindow fresh;
    uint8_t freshFlag = 1;
    // A chord with notes on several strings is accepted and clears the flag to 0. After that,
    // notes on a string that is already held are no longer piled up.
    EXPECT_TRUE(GlobalGripAnnotator::tryAddChord(fresh, freshFlag, chordOf({{2, 2}, {3, 2}, {4, 0}})));
    EXPECT_EQ(freshFlag, 0);
    EXPECT_FALSE(GlobalGripAnnotator::tryAddChord(fresh, freshFlag, chordOf({{2, 3}})))
        << "string 2 is held at fret 2";
    EXPECT_EQ(freshFlag, 0);
    EXPECT_EQ(fresh.cell(2, 2), GripWindow::empty) << "restored";
}

TEST(GripAnnotation, GroupsChordsIntoHandPositions)
{
    Track track;
    // Chords 0 and 1 start together whatever they hold; 2 and 3 share fret 5; 4 lies far up the neck.
    fillTrack(track, {{{0, 1}}, {{5, 12}}, {{1, 5}, {2, 7}}, {{3, 6}}, {{0, 14}, {1, 15}}});

    GlobalGripAnnotator grips;
    // Afterwards, the first chords sit in position 0, chords sharing fret 5 share a position, and
    // the fret 14 to 15 chord gets a position of its own.
    EXPECT_TRUE(grips.annotate(track, true));

    const std::vector<int> positions = positionsOf(track);
    EXPECT_EQ(positions[0], 0);
    EXPECT_EQ(positions[1], 0);
    EXPECT_EQ(positions[2], positions[3]);
    EXPECT_NE(positions[2], positions[0]);
    EXPECT_NE(positions[4], positions[3]);
    EXPECT_GT(track.getNumPositionChords(), 0);
    // Once annotate returns, the static annotatedTrack is null again.
    EXPECT_EQ(GlobalGripAnnotator::annotatedTrack, nullptr);
}

TEST(GripAnnotation, ChordsWithoutNotesGoWithTheChordBefore)
{
    Track track;
    fillTrack(track, {{{0, 3}}, {{0, 3}}, {{1, 5}}, {}, {}, {{2, 5}}, {{0, 15}}});

    GlobalGripAnnotator grips;
    ASSERT_TRUE(grips.annotate(track, false));
    const std::vector<int> positions = positionsOf(track);
    // Chords without notes take the position of the last chord that had notes.
    EXPECT_EQ(positions[3], positions[2]);
    EXPECT_EQ(positions[4], positions[2]);
}

TEST(GripAnnotation, TracksThatAreLeftAlone)
{
    {
        Track track;
        fillTrack(track, {{{0, 1}}, {{0, 1}}, {{1, 3}}, {{0, 12}}});
        track.getChord(2)->handPosition = 7;
        GlobalGripAnnotator grips;
        // With true and a position already set, the stored positions stay as they are.
        EXPECT_TRUE(grips.annotate(track, true)) << "positions already present";
        EXPECT_EQ(positionsOf(track), (std::vector<int>{0, 0, 7, 0}));
        // Three matches the runs 0 0 | 7 | 0, not the two distinct position values.
        EXPECT_EQ(track.getNumPositionChords(), 3) << "the position chords are rebuilt";
    }
    {
        Track track;
        track.tuning = Tuning({35, 40, 45, 50, 55, 59, 64});
        fillTrack(track, {{{0, 1}}, {{0, 1}}, {{1, 3}}, {{0, 12}}});
        GlobalGripAnnotator grips;
        FingerAnnotator fingers;
        // Both annotators refuse a seven-string tuning and leave every position at 0.
        EXPECT_FALSE(grips.annotate(track, false)) << "seven strings";
        EXPECT_FALSE(fingers.annotate(track, false)) << "seven strings";
        EXPECT_EQ(positionsOf(track), (std::vector<int>{0, 0, 0, 0}));
    }
}

TEST(FingerAnnotation, OpenCMajorGetsItsUsualFingers)
{
    Track track;
    // x 3 2 0 1 0, one chord.
    fillTrack(track, {{{1, 3}, {2, 2}, {3, 0}, {4, 1}, {5, 0}}});

    FingerAnnotator fingers;
    ASSERT_TRUE(fingers.annotate(track, false));
    // Fingers follow note order; open strings get 0, and the fretted notes get the usual C-major
    // fingers 3, 2 and 1.
    EXPECT_EQ(fingersOf(track, 0), (std::vector<int>{3, 2, 0, 1, 0}));
    EXPECT_EQ(FingerAnnotator::annotatedTrack, nullptr);
}

TEST(FingerAnnotation, BarreChordAndARepeatedPositionKeepTheirFingers)
{
    Track track;
    const Fretting fMajor{{0, 1}, {1, 3}, {2, 3}, {3, 2}, {4, 1}, {5, 1}};
    const Fretting pair{{3, 5}, {2, 7}};
    fillTrack(track, {fMajor, fMajor, pair, pair});
    // Hand positions given directly: F, F | pair | pair.
    const int positions[] = {0, 0, 1, 2};
    for (int i = 0; i < 4; ++i)
        track.getChord(i)->handPosition = (uint8_t)positions[i];

    FingerAnnotator fingers;
    ASSERT_TRUE(fingers.annotate(track, false));
    // The barre fingering is the same one that enumerateFingerings found for F major above.
    EXPECT_EQ(fingersOf(track, 0), (std::vector<int>{1, 3, 4, 2, 1, 1}));
    EXPECT_EQ(fingersOf(track, 1), fingersOf(track, 0));
    EXPECT_EQ(fingersOf(track, 2), fingersOf(track, 3)) << "staying put costs least";
    EXPECT_NE(fingersOf(track, 2)[0], 0);
}

TEST(FingerAnnotation, NotesOutsideThePositionGetNoFinger)
{
    Track track;
    // Chords 0 and 1 share a position but cannot share a grip: the second one's note lies outside it.
    fillTrack(track, {{{0, 3}}, {{5, 12}}});

    FingerAnnotator fingers;
    ASSERT_TRUE(fingers.annotate(track, false));
    // The fret 12 note cannot join the fret 3 grip, so it keeps finger 0.
    EXPECT_EQ(fingersOf(track, 0), (std::vector<int>{1}));
    EXPECT_EQ(fingersOf(track, 1), (std::vector<int>{0}));

    track.getChord(1)->notes[0]->finger = 3;
    track.getChord(0)->notes[0]->finger = 0;
    // With true and a finger already present, nothing is recomputed: chord 0 keeps the 0 written
    // into it by hand.
    EXPECT_TRUE(fingers.annotate(track, true)) << "fingers already present";
    EXPECT_EQ(fingersOf(track, 0), (std::vector<int>{0}));
}

TEST(TrackAnnotation, PositionsFingersAndRoots)
{
    struct Case
    {
        const char* what;
        int strings;
        int firstSetting;
        bool positions;
        bool fingers;
    };
    const Case cases[] = {
        {"six strings", 6, 0, true, true},
        {"first setting 9: no fingers", 6, 9, true, false},
        {"seven strings: roots only", 7, 0, false, false},
    };

    for (const Case& c : cases)
    {
        Track track;
        if (c.strings == 7)
            track.tuning = Tuning({35, 40, 45, 50, 55, 59, 64});
        // A first setting of 9 keeps positions but suppresses fingers; seven strings suppress both
        // positions and fingers.
        track.settings[0] = (int16_t)c.firstSetting;
        // C major twice, then A minor at the fifth fret twice.
        const Fretting cMajor{{1, 3}, {2, 2}, {3, 0}, {4, 1}, {5, 0}};
        const Fretting aMinor{{0, 5}, {1, 7}, {2, 7}, {3, 5}, {4, 5}, {5, 5}};
        fillTrack(track, {cMajor, cMajor, aMinor, aMinor});

        EXPECT_TRUE(track.annotate()) << c.what;

        const std::vector<int> positions = positionsOf(track);
        // C major near the nut and A minor at the fifth fret should land in different positions
        // whenever positions are computed.
        EXPECT_EQ(positions[2] != positions[0], c.positions) << c.what;

        bool anyFinger = false;
        for (int i = 0; i < track.getNumChords(); ++i)
            for (const auto* note : track.getChord(i)->notes)
                anyFinger = anyFinger || note->finger != 0;
        EXPECT_EQ(anyFinger, c.fingers) << c.what;

        if (c.positions)
        {
            // Roots and qualities: C (0, major) and A (9, minor, code 10) per position.
            EXPECT_EQ(track.getChord(0)->chordName, 0) << c.what;
            EXPECT_EQ(track.getChord(0)->barByte, 0) << c.what;
            EXPECT_EQ(track.getChord(3)->chordName, 9) << c.what;
            EXPECT_EQ(track.getChord(3)->barByte, 10) << c.what;
        }
        else
        {
            // All chords form one position; its notes are named together.
            EXPECT_EQ(track.getChord(0)->chordName, track.getChord(3)->chordName) << c.what;
        }
    }
}
