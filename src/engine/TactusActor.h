#pragma once

#include "processing/MidiProcessor.h"

struct EngineEvent;

// An object the engine runs: a MIDI processor that also receives the engine events it
// produced, and answers two queries reserved for media actors.
//
// Threading: handleEngineEvent runs on the message thread, from the engine's event pump;
// the rest as for MidiProcessor.
class TactusActor : public MidiProcessor
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TactusActor>;

    /** Integer query of a media actor; 0 when the actor has no answer. */
    virtual int queryActor(int what, int value, void* data) { return 0; }
    /** Yes/no query of a media actor; false when the actor has no answer. */
    virtual bool queryActorFlag(int what, int value, void* data) { return false; }

    virtual void handleEngineEvent(const EngineEvent& event) {}
};
