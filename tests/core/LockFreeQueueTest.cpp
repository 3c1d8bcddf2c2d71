/*
 * Tests a bounded queue of N slots that holds at most N - 1 items: its capacity, wrap-around,
 * forcePush dropping the oldest item, and a long random run checked against a std::deque model.
 * MIDI sysex messages and chords that own their notes are checked to come out as copies unaffected
 * by later changes to what was pushed. In the two-thread tests a writer thread pushes
 * sequence-stamped items while the test thread pops them. A torn, duplicated or reordered item
 * then shows as fields that disagree or a sequence that does not rise, and OverlapProbe counts any
 * copy that overlaps another access to the same item.
 */
#include "core/LockFreeQueue.h"
#include "recognition/TabChord.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <deque>
#include <random>
#include <thread>

namespace
{
// Fills a queue of N slots with N - 1 items, expects the next push to be refused, then pops them
// back in order; for N = 2 that is one item, 0, and the failed pop at the end must leave item at
// that last value, N - 2.
template <int N> void expectCapacity()
{
    LockFreeQueue<int, N> queue;
    for (int i = 0; i < N - 1; ++i)
        EXPECT_TRUE(queue.push(i)) << "N=" << N << " push " << i;
    EXPECT_FALSE(queue.push(-1)) << "N=" << N;

    int item = -2;
    for (int i = 0; i < N - 1; ++i)
    {
        ASSERT_TRUE(queue.pop(item));
        EXPECT_EQ(item, i);
    }
    EXPECT_FALSE(queue.pop(item));
    EXPECT_EQ(item, N - 2);
}

TEST(LockFreeQueue, HoldsOneItemLessThanItsSlots)
{
    expectCapacity<2>();
    expectCapacity<6>();
    expectCapacity<10>();
    expectCapacity<100>();
}

TEST(LockFreeQueue, PopOnNewQueueLeavesItemUntouched)
{
    LockFreeQueue<juce::String, 6> queue;
    juce::String item("unchanged");
    EXPECT_FALSE(queue.pop(item));
    EXPECT_EQ(item, "unchanged");
}

TEST(LockFreeQueue, ForcePushOnFullQueueDropsTheOldest)
{
    LockFreeQueue<int, 6> queue;
    for (int i = 1; i <= 5; ++i)
        ASSERT_TRUE(queue.push(i));
    EXPECT_FALSE(queue.push(6));
    // On the full queue forcePush succeeds by discarding 1, the oldest, so the pops give 2 to 6.
    EXPECT_TRUE(queue.forcePush(6));

    std::vector<int> popped;
    int item = 0;
    while (queue.pop(item))
        popped.push_back(item);
    EXPECT_EQ(popped, (std::vector<int>{2, 3, 4, 5, 6}));
}

TEST(LockFreeQueue, ForcePushOnQueueWithRoomIsAPlainPush)
{
    LockFreeQueue<int, 6> queue;
    EXPECT_TRUE(queue.forcePush(1));
    EXPECT_TRUE(queue.forcePush(2));
    int item = 0;
    ASSERT_TRUE(queue.pop(item));
    EXPECT_EQ(item, 1);
    ASSERT_TRUE(queue.pop(item));
    EXPECT_EQ(item, 2);
    EXPECT_FALSE(queue.pop(item));
}

TEST(LockFreeQueue, PositionsWrapAround)
{
    LockFreeQueue<int, 10> queue;
    int next = 0, expected = 0, item = 0;
    for (int round = 0; round < 7; ++round)
    {
        // Nine items are N - 1 for ten slots, so the queue is full before the refused push.
        for (int i = 0; i < 9; ++i)
            ASSERT_TRUE(queue.push(next++));
        EXPECT_FALSE(queue.push(-1));
        for (int i = 0; i < 9; ++i)
        {
            ASSERT_TRUE(queue.pop(item));
            EXPECT_EQ(item, expected++);
        }
        EXPECT_FALSE(queue.pop(item));
        // Shift the starting slot so every round wraps at a different place.
        ASSERT_TRUE(queue.push(next++));
        ASSERT_TRUE(queue.pop(item));
        EXPECT_EQ(item, expected++);
    }
}

// Random interleavings of the three operations against a plain bounded deque.
template <int N> void runAgainstModel(unsigned seed)
{
    LockFreeQueue<int, N> queue;
    std::deque<int> model;
    std::mt19937 random(seed);
    int next = 0;

    for (int step = 0; step < 5000; ++step)
    {
        // Push, forcePush or pop is picked from the seeded generator, so a failing step repeats
        // for the same seed.
        const auto op = random() % 3;
        if (op == 0)
        {
            // A plain push succeeds only while fewer than N - 1 items are held; for N = 2 that is
            // only when the queue is empty.
            const bool fits = model.size() < (size_t)(N - 1);
            EXPECT_EQ(queue.push(next), fits) << "step " << step;
            if (fits)
                model.push_back(next);
        }
        else if (op == 1)
        {
            EXPECT_TRUE(queue.forcePush(next)) << "step " << step;
            // The model mirrors forcePush by dropping its front only when it already holds N - 1
            // items, then appending.
            if (model.size() == (size_t)(N - 1))
                model.pop_front();
            model.push_back(next);
        }
        else
        {
            int item = -1;
            const bool any = !model.empty();
            ASSERT_EQ(queue.pop(item), any) << "step " << step;
            if (any)
            {
                EXPECT_EQ(item, model.front()) << "step " << step;
                model.pop_front();
            }
            else
            {
                // A failed pop must not write item.
                EXPECT_EQ(item, -1);
            }
        }
        // next rises on every step, even when nothing is pushed, so every pushed value is unique
        // and any reordering is visible.
        ++next;
    }
}

TEST(LockFreeQueue, BehavesLikeABoundedDequeOnOneThread)
{
    for (unsigned seed = 1; seed <= 3; ++seed)
    {
        runAgainstModel<2>(seed);
        runAgainstModel<3>(seed);
        runAgainstModel<6>(seed);
        runAgainstModel<17>(seed);
    }
}

TEST(LockFreeQueue, SysExMessageComesOutAsAnIndependentCopy)
{
    LockFreeQueue<juce::MidiMessage, 200> queue;
    const juce::uint8 data[] = {0x43, 0x12, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05};
    auto message = juce::MidiMessage::createSysExMessage(data, (int)sizeof(data));
    ASSERT_TRUE(queue.push(message));

    // Change the original after the push: the queued copy must not see it.
    const_cast<juce::uint8*>(message.getSysExData())[0] = 0x7f;

    juce::MidiMessage popped;
    ASSERT_TRUE(queue.pop(popped));
    ASSERT_EQ(popped.getSysExDataSize(), (int)sizeof(data));
    EXPECT_EQ(0, std::memcmp(popped.getSysExData(), data, sizeof(data)));
    // Different raw data addresses show the popped message does not use the original's storage.
    EXPECT_NE(popped.getRawData(), message.getRawData());
}

TEST(LockFreeQueue, ChordsAreCopiedInAndOut)
{
    LockFreeQueue<TabChord, 4> queue;
    TabChord chord;
    chord.time = 5;
    chord.notes.add(new TabNote());
    chord.notes[0]->fret = 3;
    ASSERT_TRUE(queue.push(chord));

    chord.notes[0]->fret = 9; // the writer may reuse its item at once
    chord.notes.add(new TabNote());

    TabChord popped;
    ASSERT_TRUE(queue.pop(popped));
    // One note with fret 3 shows the chord was copied when pushed, not when popped.
    ASSERT_EQ(popped.notes.size(), 1);
    EXPECT_EQ(popped.notes[0]->fret, 3);
    EXPECT_EQ(popped.time, 5);
}

// ---------------------------------------------------------------------------------------------------------
// Writer and reader on two threads. Every item carries its sequence number in all of its fields, so a torn
// or half-copied item shows as fields that disagree, and a duplicate or reordering as a number that does not
// rise. Run it in a ThreadSanitizer build to see data races as well.

#if defined(__SANITIZE_THREAD__)
constexpr int stressItems = 60000;
#else
constexpr int stressItems = 15000;
#endif

// Every field is derived from sequence so isWholeChord can recompute it: sequence 7 gives capo 7
// and 1 + 7 % 6 = 2 notes, with frets 7 and 8, durations 21 and 22, and each note's properties map
// holding key 7 with value 0 or 1.
TabChord makeSequencedChord(int sequence)
{
    TabChord chord;
    chord.time = sequence;
    chord.chordName = (int16_t)(sequence & 0x7fff);
    chord.tuning.capo = (uint8_t)sequence;
    const int numNotes = 1 + sequence % 6;
    for (int i = 0; i < numNotes; ++i)
    {
        auto* note = chord.notes.add(new TabNote());
        note->time = sequence;
        note->fret = (uint8_t)(sequence + i);
        note->duration = sequence * 3 + i;
        note->properties = std::make_unique<TabNote::Properties>();
        (*note->properties)[sequence] = i;
    }
    return chord;
}

::testing::AssertionResult isWholeChord(const TabChord& chord)
{
    // The chord's time is taken as its sequence, and every other field is compared with the value
    // makeSequencedChord derives from it.
    const int sequence = chord.time;
    if (chord.chordName != (int16_t)(sequence & 0x7fff) || chord.tuning.capo != (uint8_t)sequence)
        return ::testing::AssertionFailure() << "chord fields disagree with time " << sequence;
    if (chord.notes.size() != 1 + sequence % 6)
        return ::testing::AssertionFailure()
               << "chord " << sequence << " has " << chord.notes.size() << " notes";
    for (int i = 0; i < chord.notes.size(); ++i)
    {
        const auto* note = chord.notes[i];
        // A properties map that is missing, has extra entries or lacks the sequence key counts as
        // torn.
        if (note->time != sequence || note->fret != (uint8_t)(sequence + i) ||
            note->duration != sequence * 3 + i || note->properties == nullptr ||
            note->properties->size() != 1 || note->properties->count(sequence) != 1 ||
            note->properties->at(sequence) != i)
            return ::testing::AssertionFailure() << "note " << i << " of chord " << sequence << " is torn";
    }
    return ::testing::AssertionSuccess();
}

// An item that notices when it is written while being read, or read while being written.
struct OverlapProbe
{
    // Shared by all probes: counts each copy that found its target or source being accessed by
    // another copy at the same time.
    static std::atomic<int> overlaps;

    OverlapProbe() = default;
    explicit OverlapProbe(uint64_t sequence) { words.fill(sequence); }
    OverlapProbe(const OverlapProbe& other) { copyFrom(other); }
    OverlapProbe& operator=(const OverlapProbe& other)
    {
        if (this != &other)
            copyFrom(other);
        return *this;
    }

    // Marks this probe as written and other as read for the whole copy; a writer already on the
    // target, a reader of the target, or a writer on the source counts as an overlap.
    void copyFrom(const OverlapProbe& other)
    {
        if (writers.fetch_add(1) != 0 || readers.load() != 0)
            ++overlaps;
        if (other.readers.fetch_add(1) < 0 || other.writers.load() != 0)
            ++overlaps;
        // The words are copied one at a time, so a copy that races a write can leave mixed values
        // for isWhole to find.
        for (size_t i = 0; i < words.size(); ++i)
            words[i] = other.words[i];
        other.readers.fetch_sub(1);
        writers.fetch_sub(1);
    }

    // Whole when every word equals the first, as the sequence constructor fills them.
    bool isWhole() const
    {
        for (auto w : words)
            if (w != words[0])
                return false;
        return true;
    }

    std::array<uint64_t, 48> words{};
    // Mutable because copyFrom raises it on a const source.
    mutable std::atomic<int> readers{0};
    std::atomic<int> writers{0};
};

std::atomic<int> OverlapProbe::overlaps{0};

struct StressCase
{
    const char* name;
    int forceEvery; // 1: every push is forced; k: every k-th push is forced, the others may be refused
};

struct StressResult
{
    // received counts items that passed the check, lastSequence is the highest sequence taken so
    // far, and failedForcePushes counts forcePush calls that returned false.
    int received = 0;
    int lastSequence = 0;
    int failedForcePushes = 0;
};

// Writer pushes sequences 1..stressItems; reader checks each popped item and the rising order.
template <typename T, int N, typename Make, typename Check, typename SequenceOf>
StressResult runTwoThreads(int forceEvery, Make make, Check check, SequenceOf sequenceOf)
{
    LockFreeQueue<T, N> queue;
    std::atomic<bool> writerDone{false};
    StressResult result;

    std::thread writer(
        [&]
        {
            // Sequences start at 1 so the first one is above lastSequence's initial 0.
            for (int sequence = 1; sequence <= stressItems; ++sequence)
            {
                const T item = make(sequence);
                // The last sequence is always force-pushed, so the newest item goes in even when
                // the queue is full.
                if (sequence % forceEvery == 0 || sequence == stressItems)
                {
                    if (!queue.forcePush(item))
                        ++result.failedForcePushes;
                }
                else
                {
                    // Unforced pushes retry until the reader makes room, so only forced pushes can
                    // drop items, and received may be below stressItems.
                    while (!queue.push(item))
                        std::this_thread::yield();
                }
            }
            writerDone = true;
        });

    T item;
    for (;;)
    {
        // writerDone is read before the pop: if the pop then finds the queue empty, every push
        // finished before, so breaking loses nothing; read after a failed pop, the last push could
        // land in between and be missed.
        const bool done = writerDone.load();
        if (queue.pop(item))
        {
            if (!check(item))
                continue; // reported by check; keep draining so the writer can finish
            const int sequence = sequenceOf(item);
            EXPECT_GT(sequence, result.lastSequence) << "taken twice or out of order";
            result.lastSequence = sequence;
            ++result.received;
            if (result.received % 64 == 0)
                std::this_thread::yield(); // let the writer run ahead and fill the queue
        }
        else if (done)
        {
            break;
        }
    }

    writer.join();
    return result;
}

class LockFreeQueueTwoThreads : public ::testing::TestWithParam<StressCase>
{
};

// Runs the queue at 2, 3 and 16 slots; integral_constant carries N into the generic lambda as a
// compile-time value.
TEST_P(LockFreeQueueTwoThreads, ChordsArriveWholeOnceAndInOrder)
{
    auto run = [&](auto slots)
    {
        constexpr int N = decltype(slots)::value;
        const auto result = runTwoThreads<TabChord, N>(
            GetParam().forceEvery, makeSequencedChord,
            [](const TabChord& chord)
            {
                const auto whole = isWholeChord(chord);
                EXPECT_TRUE(whole);
                return (bool)whole;
            },
            [](const TabChord& chord) { return chord.time; });

        // No forcePush may fail, and the forced final push means the last sequence must be the
        // last one taken.
        EXPECT_EQ(result.failedForcePushes, 0) << "N=" << N;
        EXPECT_EQ(result.lastSequence, stressItems) << "N=" << N << ": the newest item must arrive";
        EXPECT_GT(result.received, 0);
    };
    run(std::integral_constant<int, 2>());
    run(std::integral_constant<int, 3>());
    run(std::integral_constant<int, 16>());
}

TEST_P(LockFreeQueueTwoThreads, WriterNeverTouchesAnItemTheReaderCopies)
{
    // The overlap counter is shared by all probes, so it is reset here and checked once after all
    // three sizes.
    OverlapProbe::overlaps = 0;
    auto run = [&](auto slots)
    {
        constexpr int N = decltype(slots)::value;
        const auto result = runTwoThreads<OverlapProbe, N>(
            GetParam().forceEvery, [](int sequence) { return OverlapProbe((uint64_t)sequence); },
            [](const OverlapProbe& item)
            {
                EXPECT_TRUE(item.isWhole());
                return item.isWhole();
            },
            [](const OverlapProbe& item) { return (int)item.words[0]; });

        EXPECT_EQ(result.lastSequence, stressItems) << "N=" << N;
    };
    run(std::integral_constant<int, 2>());
    run(std::integral_constant<int, 3>());
    run(std::integral_constant<int, 8>());
    EXPECT_EQ(OverlapProbe::overlaps.load(), 0);
}

// Either every push is forced, or every third is forced and the others retried; each case's name
// becomes the test's suffix.
INSTANTIATE_TEST_SUITE_P(Pushes, LockFreeQueueTwoThreads,
                         ::testing::Values(StressCase{"all_forced", 1}, StressCase{"every_third_forced", 3}),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace
