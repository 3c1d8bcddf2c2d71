#pragma once

#include "core/LockFreeQueue.h"
#include "engine/TactusActor.h"
#include "engine/TactusEngineObserver.h"
#include "engine/media/MediaInterfaces.h"
#include "recognition/TabNote.h"

#include <atomic>

// A medium played in step with the engine's play clock. While the engine's playback is stopped the
// medium drifts: its position keeps running with the clock's real time at the clock's rate.
//
// Threading: the block (processBuffer) runs on the audio thread; queueOutgoingMidi on one other thread;
// position, seeking, the notifications and the setters on the message thread. The drift state is shared
// by the block and the message thread under a spin lock held for a few arithmetic steps only.
class Media : public TactusActor, public TactusEngineObserver
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Media>;

    // The query code with which collectEvents asks for events, handing over the event list.
    static constexpr int collectEventsQuery = 0;

    explicit Media(MediaClock* clock, juce::ReferenceCountedObject* reader = nullptr);

    bool producesAudioOutput() override { return true; }
    bool acceptsAudioInput() override { return false; }

    virtual void stopPlayers() {}
    virtual int getLengthMs() = 0;

    // Fills the event list from the actor's yes/no query, asking until it answers no.
    const juce::OwnedArray<TabNote>& collectEvents();

    // Stops the players; an audio medium given true also seeks to the clock's position.
    virtual void stop(bool seekToClock) { stopPlayers(); }

    virtual bool seekMs(int ms);
    virtual void setTempo(double ratio) {}
    virtual void setGain(float newGain) { gain.store(newGain); }
    float getGain() const { return gain.load(); }
    virtual void attachProcessor(AttachedProcessor::Ptr processor) {}

    // The clock's position, plus the time drifted while the engine's playback is stopped; rounded.
    int getPositionMs();

    // Engine notifications (message thread): stopping the engine's playback starts the drift,
    // starting it ends the drift.
    void playbackWillStop() override;
    void playbackWillStart() override;
    bool isDrifting() const { return drifting.load(); }

    // Queues a message to go out at the next block; the oldest is dropped when 99 wait.
    void queueOutgoingMidi(const juce::MidiMessage& message) { outgoingMidi.forcePush(message); }

protected:
    std::atomic<float> gain{1.0f};
    std::atomic<bool> drifting{false};
    double driftTotal = 0.0;    // ms
    double lastClockTime = 0.0; // ms of the clock's running time
    juce::SpinLock driftLock;
    MediaClock* clock;
    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> reader; // kept alive while the medium plays
    LockFreeQueue<juce::MidiMessage, 100> outgoingMidi;
    juce::OwnedArray<TabNote> eventList;

    // Pops every queued message and sends it through the audio system, or drops it without one.
    void sendOutgoingMidi(AudioSystem* audioSystem);
};
