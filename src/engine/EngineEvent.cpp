/*
 * Stores a copy of the chord, its kind and the unowned actor.
 */
#include "engine/EngineEvent.h"

EngineEvent::EngineEvent(const TabChord& chordToCarry, int eventKind, TactusActor* producer)
    : chord(chordToCarry), kind(eventKind), actor(producer)
{
}
