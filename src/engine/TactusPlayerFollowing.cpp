#include "engine/TactusEngine.h"
#include "engine/TactusPlayer.h"
#include "engine/score/ScoreMatcher.h"

void TactusPlayer::engineEvent(const EngineEvent& event)
{
    if (event.kind == EngineEvent::noteChanges)
        followQueue.forcePush(event.chord);
}

void TactusPlayer::followTrack()
{
    // Following matches against a track of the engine's song; the engine never holds a song here.
}

void TactusPlayer::resetSongFollowing()
{
    trackIndex = 0;
    noteCounter = 0;
    lastFollowTime = std::numeric_limits<float>::lowest();
}

void TactusPlayer::matcherReset()
{
    if (matcher != nullptr)
        matcher->reset();
}

void TactusPlayer::positionChanged(int)
{
    // The play marks belong to the song's track notes; without a song there are none to clear.
}

void TactusPlayer::deliverChordToSubscribers(const TabChord& chord)
{
    subscribers.deliver(chord);
}
