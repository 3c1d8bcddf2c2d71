/*
 * Tests the chord and note-event queues and base defaults of RecognitionProcessor through a
 * subclass whose audio methods do nothing and which pushes straight into the inherited queues.
 * Queued chords get times and frets from their index, so a popped chord shows which one it was.
 * popLatestChord must keep only the newest chord and replace the target's notes, and a full chord
 * queue must drop its oldest entry. popNoteEvents must append notes behind existing ones, and both
 * pops must leave the target untouched when empty.
 */
#include "recognition/RecognitionProcessor.h"

#include <gtest/gtest.h>

namespace
{
// A recogniser whose block processing queues what the test hands it.
class ScriptedRecogniser : public RecognitionProcessor
{
public:
    // Stubs keep the subclass concrete; no audio processing feeds the queues in these tests.
    bool processBlock(const float*, int, juce::MidiBuffer&, NoteState&) override { return false; }
    Tuning setLowestNote(int) override { return {}; }

    // Note i gets fret time + i, so chord time 5 with 2 notes has frets 5 and 6. forcePush is what
    // the full-queue test expects to drop the oldest entry.
    void queueChord(int time, int numNotes)
    {
        TabChord chord;
        chord.time = time;
        for (int i = 0; i < numNotes; ++i)
        {
            auto* note = chord.notes.add(new TabNote());
            note->fret = (uint8_t)(time + i);
        }
        chordQueue.forcePush(chord);
    }

    // Properties hold the velocity under the fret key only when asked, so a note with properties
    // and a note without are both queued and checked.
    void queueNoteEvent(int fret, int velocity, bool withProperties)
    {
        TabNote note;
        note.fret = (uint8_t)fret;
        note.velocity = (uint8_t)velocity;
        note.kind = 4;
        if (withProperties)
            note.properties = std::make_unique<TabNote::Properties>(TabNote::Properties{{fret, velocity}});
        noteEventQueue.forcePush(note);
    }

    // Pops until empty, collecting times oldest first.
    std::vector<int> drainChordTimes()
    {
        std::vector<int> times;
        TabChord chord;
        while (chordQueue.pop(chord))
            times.push_back(chord.time);
        return times;
    }
};

TEST(RecognitionProcessor, EmptyQueuesPopNothingAndLeaveTheChord)
{
    // Held through the base type so the pops under test are RecognitionProcessor's own.
    RecognitionProcessor::Ptr recogniser(new ScriptedRecogniser());
    TabChord chord;
    chord.time = 77;
    chord.notes.add(new TabNote());

    EXPECT_FALSE(recogniser->popLatestChord(chord));
    EXPECT_FALSE(recogniser->popNoteEvents(chord));
    EXPECT_EQ(chord.time, 77);
    EXPECT_EQ(chord.notes.size(), 1);
}

struct LatestChordCase
{
    int queued;
    int expectedTime; // of the newest chord that survives
};

class RecognitionProcessorLatestChord : public ::testing::TestWithParam<LatestChordCase>
{
};

TEST_P(RecognitionProcessorLatestChord, KeepsOnlyTheNewestChord)
{
    ScriptedRecogniser recogniser;
    // Chord i has 1 + i % 3 notes, so with 250 queued the survivor has 2 notes and first fret 250.
    for (int i = 1; i <= GetParam().queued; ++i)
        recogniser.queueChord(i, 1 + i % 3);

    TabChord chord;
    // These two preloaded notes must be replaced, not appended to.
    chord.notes.add(new TabNote());
    chord.notes.add(new TabNote());
    ASSERT_TRUE(recogniser.popLatestChord(chord));
    EXPECT_EQ(chord.time, GetParam().expectedTime);
    ASSERT_EQ(chord.notes.size(), 1 + GetParam().expectedTime % 3) << "the chord's own notes are replaced";
    EXPECT_EQ(chord.notes[0]->fret, GetParam().expectedTime);

    const TabChord kept = chord;
    EXPECT_FALSE(recogniser.popLatestChord(chord));
    EXPECT_EQ(chord.time, kept.time);
    EXPECT_EQ(chord.notes.size(), kept.notes.size());
}

INSTANTIATE_TEST_SUITE_P(Counts, RecognitionProcessorLatestChord,
                         ::testing::Values(LatestChordCase{1, 1}, LatestChordCase{3, 3},
                                           LatestChordCase{99, 99}, LatestChordCase{100, 100},
                                           LatestChordCase{250, 250}));

// 100 pushes leave chords 2..100, so the queue holds 99 and chord 1 is lost; the 99 and 100 cases
// above sit around that capacity.
TEST(RecognitionProcessor, FullChordQueueDropsTheOldest)
{
    ScriptedRecogniser recogniser;
    for (int i = 1; i <= 100; ++i)
        recogniser.queueChord(i, 1);

    std::vector<int> expected;
    for (int i = 2; i <= 100; ++i)
        expected.push_back(i);
    EXPECT_EQ(recogniser.drainChordTimes(), expected);
}

TEST(RecognitionProcessor, NoteEventsAreAppendedAfterTheChordsNotes)
{
    ScriptedRecogniser recogniser;
    recogniser.queueNoteEvent(5, 100, true);
    recogniser.queueNoteEvent(7, 0, false);
    recogniser.queueNoteEvent(9, 64, true);

    TabChord chord;
    chord.kind = 3;
    chord.time = 12;
    chord.notes.add(new TabNote());
    chord.notes.add(new TabNote());
    chord.notes[1]->fret = 1;

    // The two existing notes keep their places, the three events follow in queue order, and the
    // chord's kind and time stay as set.
    ASSERT_TRUE(recogniser.popNoteEvents(chord));
    ASSERT_EQ(chord.notes.size(), 5);
    EXPECT_EQ(chord.notes[1]->fret, 1);
    const int frets[] = {5, 7, 9};
    const int velocities[] = {100, 0, 64};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(chord.notes[i + 2]->fret, frets[i]);
        EXPECT_EQ(chord.notes[i + 2]->velocity, velocities[i]);
    }
    ASSERT_NE(chord.notes[2]->properties, nullptr);
    EXPECT_EQ(chord.notes[2]->properties->at(5), 100);
    EXPECT_EQ(chord.notes[3]->properties, nullptr);
    EXPECT_EQ(chord.kind, 3);
    EXPECT_EQ(chord.time, 12);

    EXPECT_FALSE(recogniser.popNoteEvents(chord));
    EXPECT_EQ(chord.notes.size(), 5);
}

// With no override, level and note level are 0.5, and saveState returns false and leaves the
// block's contents unchanged.
TEST(RecognitionProcessor, BaseSettingsAndLevels)
{
    ScriptedRecogniser recogniser;
    EXPECT_EQ(recogniser.getLevel(), 0.5f);
    EXPECT_EQ(recogniser.getNoteLevel(60), 0.5f);

    juce::MemoryBlock state("keep", 4);
    EXPECT_FALSE(recogniser.saveState(state));
    EXPECT_EQ(state, juce::MemoryBlock("keep", 4));
}
} // namespace
