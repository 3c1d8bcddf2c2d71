#pragma once

#include "core/LockFreeQueue.h"
#include "recognition/TabChord.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>

// Queues of track chords handed to subscribers as their time passes during song following.
//
// Threading: deliver runs on the message thread (the engine's pump) holding the set's lock;
// subscribe and unsubscribe take the same lock; each subscriber pops its own queue on one thread.
class ChordSubscriberSet
{
public:
    static constexpr int queueSlots = 100;
    using Queue = LockFreeQueue<TabChord, queueSlots>;

    /** The queue of subscriber id, made when it is new. */
    std::shared_ptr<Queue> subscribe(int id);
    void unsubscribe(int id);

    /** A copy of chord into every queue; a full queue drops its oldest chord. */
    void deliver(const TabChord& chord);

    int getLastDeliveredTime() const { return lastDeliveredTime; }
    void setLastDeliveredTime(int time) { lastDeliveredTime = time; }

private:
    std::map<int, std::shared_ptr<Queue>> queues;
    juce::CriticalSection lock;
    int lastDeliveredTime = 0;
};
