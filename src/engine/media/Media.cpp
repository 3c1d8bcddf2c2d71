/*
 * Implements the parts every medium shares: collecting events through the actor's flag query,
 * seeking the clock, the drifting position, and passing queued MIDI to the audio system.
 * playbackWillStop sets up the drift and getPositionMs reads it, adding the running time since its
 * last reading at the clock's rate.
 */
#include "engine/media/Media.h"

#include "audio/AudioSystem.h"

#include <cmath>

namespace
{
// A query that never answers no would stall the caller: collecting stops after this many events.
constexpr int maxEventsPerCollection = 10000;
} // namespace

Media::Media(MediaClock* mediaClock, juce::ReferenceCountedObject* mediaReader)
    : clock(mediaClock), reader(mediaReader)
{
}

const juce::OwnedArray<TabNote>& Media::collectEvents()
{
    eventList.clear();
    // Each query adds to eventList. Collecting stops at the first false or after 10000 calls.
    for (int i = 0; i < maxEventsPerCollection && queryActorFlag(collectEventsQuery, 0, &eventList); ++i)
    {
    }
    return eventList;
}

bool Media::seekMs(int ms)
{
    if (clock != nullptr)
        clock->setPositionMs(ms);
    return true;
}

int Media::getPositionMs()
{
    if (clock == nullptr)
        return 0;

    double p = clock->getPositionMs();
    if (drifting.load())
    {
        const double d = clock->getRunningTimeMs();
        const double rate = clock->getRate();
        const juce::SpinLock::ScopedLockType sl(driftLock);
        // Example: position 1000 ms, running time advanced 250 ms at rate 1 since the last
        // reading, so the result is 1250.
        driftTotal += (d - lastClockTime) * rate;
        lastClockTime = d;
        p += driftTotal;
    }
    return (int)std::floor(p + 0.5);
}

void Media::playbackWillStop()
{
    const double now = clock != nullptr ? clock->getRunningTimeMs() : 0.0;
    {
        const juce::SpinLock::ScopedLockType sl(driftLock);
        driftTotal = 0.0;
        lastClockTime = now;
    }
    drifting.store(true);
}

void Media::playbackWillStart()
{
    drifting.store(false);
}

void Media::sendOutgoingMidi(AudioSystem* audioSystem)
{
    juce::MidiMessage message;
    // The queue is drained even without an audio system, so dropped messages never reach a later
    // block.
    while (outgoingMidi.pop(message))
        if (audioSystem != nullptr)
            audioSystem->sendMidiNow(message);
}
