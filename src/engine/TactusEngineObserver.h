#pragma once

#include <juce_core/juce_core.h>

struct EngineEvent;
struct NoteState;

// Receives the engine's notifications. Every operation does nothing by default.
//
// Threading: message() runs on the thread that produced the log message (the message thread, or the
// thread that prepares the player, which may be a device thread); everything else runs on the message
// thread. The first seven notifications belong to song playback and are not sent in the current builds.
class TactusEngineObserver
{
public:
    enum MessageLevel
    {
        info = 0,
        warning = 1,
        error = 2,
        notification = 3,
        comment = 4,
    };

    virtual ~TactusEngineObserver() = default;

    virtual void songLoaded() {}
    virtual void songClosed() {}
    virtual void trackChanged(int index) {}
    virtual void mediaChanged() {}
    virtual void songFollowingReset() {}
    virtual void loopChanged() {}
    virtual void matcherReset() {}

    virtual void playbackWillStop() {}
    virtual void playbackStopped() {}
    virtual void playbackWillStart() {}
    virtual void playbackStarted() {}
    virtual void positionChanged(int positionMs) {}
    virtual void message(int level, const juce::String& text) {}
    virtual void engineEvent(const EngineEvent& event) {}
    virtual void frameAnalysed(const NoteState& frame) {}
};
