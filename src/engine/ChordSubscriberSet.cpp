/*
 * Keeps one queue per subscriber id under one lock; deliver copies each chord into every queue.
 */
#include "engine/ChordSubscriberSet.h"

std::shared_ptr<ChordSubscriberSet::Queue> ChordSubscriberSet::subscribe(int id)
{
    const juce::ScopedLock sl(lock);
    auto& queue = queues[id];
    if (queue == nullptr)
        queue = std::make_shared<Queue>();
    return queue;
}

void ChordSubscriberSet::unsubscribe(int id)
{
    const juce::ScopedLock sl(lock);
    // Erasing drops only the set's reference; a subscriber still holding its queue keeps it alive.
    queues.erase(id);
}

void ChordSubscriberSet::deliver(const TabChord& chord)
{
    const juce::ScopedLock sl(lock);
    for (auto& entry : queues)
        entry.second->forcePush(chord);
}
