#pragma once

#include "recognition/TabChord.h"

class TactusActor;

// The item of the engine's event queues: a chord, what it means, and the actor that produced it.
// Copying an event copies the chord deeply and the actor pointer as it is.
struct EngineEvent
{
    enum Kind
    {
        noteState = 6,   // the recogniser's latest state of the sounding notes
        noteChanges = 7, // the note-on and note-off changes of one block (note-offs with velocity 0)
    };

    /** The most notes of an event posted from the audio thread, for which the queues make room. */
    static constexpr int maxNotes = 64;

    EngineEvent() = default;
    EngineEvent(const TabChord& chord, int kind, TactusActor* actor);

    TabChord chord;
    int32_t kind = 0;
    TactusActor* actor = nullptr; // not owned; outlives every queued event
};
