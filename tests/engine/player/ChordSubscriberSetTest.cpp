/*
 * Checks ChordSubscriberSet: subscribing an id twice returns the same queue, and deliver copies
 * each chord, notes included, into every queue. A full queue drops its oldest chord, and an
 * unsubscribed queue gets nothing more.
 */
#include "engine/ChordSubscriberSet.h"

#include <gtest/gtest.h>

TEST(ChordSubscriberSet, EverySubscriberGetsItsOwnCopyAndFullQueuesDropTheOldest)
{
    ChordSubscriberSet set;
    auto first = set.subscribe(1);
    auto second = set.subscribe(2);
    EXPECT_EQ(set.subscribe(1), first);

    for (int time = 0; time < 105; ++time)
    {
        TabChord chord;
        chord.time = time;
        chord.notes.add(new TabNote());
        set.deliver(chord);
    }

    for (auto& queue : {first, second})
    {
        TabChord chord;
        std::vector<int> times;
        while (queue->pop(chord))
            times.push_back(chord.time);
        // Of 105 chords ending at time 104, a first time of 6 means 99 are kept.
        ASSERT_EQ(times.size(), (size_t)ChordSubscriberSet::queueSlots - 1);
        EXPECT_EQ(times.front(), 6);
        EXPECT_EQ(times.back(), 104);
        EXPECT_EQ(chord.notes.size(), 1);
    }

    set.unsubscribe(2);
    set.deliver(TabChord());
    TabChord chord;
    EXPECT_TRUE(first->pop(chord));
    EXPECT_FALSE(second->pop(chord));
}
