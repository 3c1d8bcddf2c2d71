#pragma once

#include "audio/AudioSystem.h"
#include "audio/MidiOutputDevice.h"
#include "core/LockFreeQueue.h"
#include "engine/EngineClock.h"
#include "engine/EngineEvent.h"
#include "engine/TactusActor.h"
#include "engine/TactusEngineObserver.h"
#include "platform/Platform.h"
#include "recognition/NoteState.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

class InternalAudioSystem;
class TactusPlayer;

// The centre of the real-time system: owns the platform, the play clock, the audio system (from
// start to stop), the one player and the format registries; hands analysed frames and engine
// events from the audio thread to the message thread through four fixed-size queues, and tells
// its observers about them when the pump runs.
//
// Threading: postFrame and postEvent may be called on any thread (the queue is chosen by thread
// kind, so each queue has one writer); the player's block reads the MIDI-output flag and the
// host-fed flag once per block. notifyMessage runs on the calling thread, any thread. Everything
// else is message-thread only. The observer list is guarded by a lock that notifications hold,
// so an observer that removeObserver has returned for is never called again.
class TactusEngine : public TactusActor, public PlatformObserver
{
public:
    static constexpr int snapshotSlots = 10;
    static constexpr int eventSlots = 1000;

    /** platform null: the engine makes the platform of this system. */
    explicit TactusEngine(const juce::String& userFolder, std::unique_ptr<Platform> platform = nullptr);
    ~TactusEngine() override;

    /** Empty on success, else the error. With a null audio system the engine makes its own.
        The engine owns the given audio system once it has started; a start that fails because the
        engine is already running leaves it with the caller. */
    juce::String start(AudioSystem* audioSystem = nullptr);
    bool stop();
    bool isRunning() const { return running; }
    juce::String getLastError() const { return lastError; }

    void addObserver(TactusEngineObserver* observer);
    void removeObserver(TactusEngineObserver* observer);
    void notifyMessage(int level, const juce::String& text);

    void postFrame(const NoteState& frame);
    /** Gives the frames the audio side posts room for a block's MIDI of this many events. On the thread
        that reads the frames, while no block runs (as when the audio system prepares its clients). */
    void prepareFrameMidi(int eventsPerBlock);
    void postEvent(const EngineEvent& event);
    void processPendingEvents();

    TactusPlayer* setTracking(int kind);
    TactusPlayer* getPlayer() const;

    bool setMidiOutput(MidiOutputDevice::Ptr device);
    bool isMidiOutputAvailable() const;
    /** The block's view: a MIDI output device was set, or the audio system is host-fed. */
    bool canMidiLeave() const { return midiOutputFlag.load() || hostFed.load(); }
    void sendAllNotesOff();
    void sendMidiNow(const juce::MidiMessage& message);

    juce::AudioPluginInstance* createPluginInstance(const juce::PluginDescription& description,
                                                    juce::String& error);
    int getSampleRate() const;
    int getBlockSize() const;
    float getCpuLoad() const;
    juce::AudioDeviceManager* getDeviceManager() const;
    AudioSystem* getAudioSystem() const { return audioSystem.get(); }
    Platform& getPlatform() { return *platform; }
    juce::AudioFormatManager& getAudioFormats() { return audioFormats; }
    juce::AudioPluginFormatManager& getPluginFormats() { return pluginFormats; }

    float getPositionMs() { return (float)clock->getPositionMs(); }
    float getPlaybackRate() const { return 1.0f; }
    bool play();
    bool stopPlayback();
    bool seek(double seconds);
    void clearLoop() { looping = false; }
    bool isPlaying() const { return playing; }

    /** The song side: always null without a song. */
    void* getTrack(int index) const { return nullptr; }
    void* getPlayerTrack() const { return nullptr; }
    const TabChord& getCurrentChord() const { return currentChord; }

    int queryActor(int what, int value, void* data) override { return 0; }

private:
    void disableTracking();
    template <typename Call> void notifyObservers(Call&& call);

    std::unique_ptr<Platform> platform;
    // A notification loop in progress; nested loops (a notification that notifies) form a chain.
    struct NotificationLoop
    {
        int index;
        NotificationLoop* outer;
    };

    juce::Array<TactusEngineObserver*> observers;
    juce::CriticalSection observerLock;
    NotificationLoop* runningLoops = nullptr; // guarded by observerLock
    juce::String lastError;
    std::unique_ptr<EngineClock> clock;
    juce::String userFolder;
    bool running = false;
    bool playing = false;
    std::atomic<bool> midiOutputFlag{false};
    std::atomic<bool> hostFed{false};
    std::vector<TactusActor::Ptr> actors;
    std::unique_ptr<AudioSystem> audioSystem;
    InternalAudioSystem* deviceOwner = nullptr;

    bool looping = false;
    float loopStart = 0.0f, loopEnd = 0.0f;
    double lastLoopJumpMs = 0.0;
    TabChord currentChord;

    juce::AudioFormatManager audioFormats;
    juce::AudioPluginFormatManager pluginFormats;

    LockFreeQueue<NoteState, snapshotSlots> otherThreadFrames;
    LockFreeQueue<NoteState, snapshotSlots> messageThreadFrames;
    LockFreeQueue<EngineEvent, eventSlots> messageThreadEvents;
    LockFreeQueue<EngineEvent, eventSlots> otherThreadEvents;

    NoteState poppedFrame;
    EngineEvent poppedEvent;

    JUCE_DECLARE_NON_COPYABLE(TactusEngine)
};
