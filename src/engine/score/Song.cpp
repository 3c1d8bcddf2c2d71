#include "engine/score/Song.h"

Song::~Song()
{
    // A track someone else still holds must not point at a song that is gone.
    for (auto* track : tracks)
        track->song = nullptr;
}

void Song::addTrack(Track::Ptr track)
{
    if (track == nullptr)
        return;

    track->song = this;
    tracks.add(track);
}
