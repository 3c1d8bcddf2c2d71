/*
 * Checks that FrameRing keeps the newest fifteen frames, hands them out oldest first, leaves the
 * target untouched when empty, and holds copies of what is pushed.
 */
#include "recognition/FrameRing.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Encodes the number in level so drain can read it back; the one note and one MIDI event check
// that the whole frame travels through the ring.
NoteState frameNumbered(int number)
{
    NoteState frame;
    frame.level = (float)number;
    frame.addNote(1, 40 + number % 80, 100);
    frame.midiOut.addEvent(juce::MidiMessage::controllerEvent(1, 7, number % 128), 0);
    return frame;
}

std::vector<int> drain(FrameRing& ring)
{
    std::vector<int> numbers;
    NoteState frame;
    while (ring.pop(frame))
    {
        numbers.push_back((int)frame.level);
        EXPECT_EQ(frame.notes.size(), 1u);
        EXPECT_EQ(frame.midiOut.getNumEvents(), 1);
    }
    return numbers;
}

std::vector<int> range(int first, int last)
{
    std::vector<int> numbers;
    for (int i = first; i <= last; ++i)
        numbers.push_back(i);
    return numbers;
}

TEST(FrameRing, PopOnNewRingLeavesFrameUntouched)
{
    FrameRing ring;
    NoteState frame = frameNumbered(7);
    EXPECT_FALSE(ring.pop(frame));
    EXPECT_EQ(frame.level, 7.0f);
    EXPECT_EQ(frame.notes.size(), 1u);
}

struct PushCase
{
    int pushes;
    std::vector<int> drained;
};

class FrameRingPushes : public ::testing::TestWithParam<PushCase>
{
};

TEST_P(FrameRingPushes, KeepsTheNewestFifteenOldestFirst)
{
    FrameRing ring;
    for (int i = 1; i <= GetParam().pushes; ++i)
        ring.push(frameNumbered(i));
    EXPECT_EQ(drain(ring), GetParam().drained);
    EXPECT_TRUE(drain(ring).empty());
}

// With fifteen frames kept, 20 pushes drop frames 1 to 5 and keep 6 to 20; 47 pushes keep 33 to
// 47.
INSTANTIATE_TEST_SUITE_P(Counts, FrameRingPushes,
                         ::testing::Values(PushCase{1, {1}}, PushCase{15, range(1, 15)},
                                           PushCase{16, range(2, 16)}, PushCase{20, range(6, 20)},
                                           PushCase{47, range(33, 47)}));

// Seven frames per round over five rounds makes 35 pushes, more than twice the fifteen the ring
// keeps, with each round drained before the next.
TEST(FrameRing, ContinuesAcrossTheWrapAfterBeingDrained)
{
    FrameRing ring;
    int next = 1;
    for (int round = 0; round < 5; ++round)
    {
        const int first = next;
        for (int i = 0; i < 7; ++i)
            ring.push(frameNumbered(next++));
        EXPECT_EQ(drain(ring), range(first, next - 1)) << "round " << round;
    }
}

// Changes to the pushed frame after push must not reach the popped one.
TEST(FrameRing, PoppedFrameIsAnIndependentCopy)
{
    FrameRing ring;
    NoteState frame = frameNumbered(3);
    ring.push(frame);
    frame.notes.clear();
    frame.level = 0.0f;

    NoteState popped;
    ASSERT_TRUE(ring.pop(popped));
    EXPECT_EQ(popped.level, 3.0f);
    EXPECT_EQ(popped.notes.size(), 1u);
}
} // namespace
