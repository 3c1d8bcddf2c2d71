#pragma once

#include "engine/EngineEvent.h"
#include "engine/score/Track.h"

// What the playback triggers need of the engine and its player.
class PlaybackControl
{
public:
    virtual ~PlaybackControl() = default;

    virtual double getPositionMs() = 0;
    virtual bool play() = 0;
    virtual bool stopPlayback() = 0;
    virtual Track* getPlayerTrack() = 0; // null without a song
};

// Small triggers that start and stop playback of the player's track from what the guitar plays: waiting on
// a cue chord, stopping at a time, or playing on while the played notes keep up with the track.
//
// Threading: message thread only.
class PlaybackTriggers
{
public:
    explicit PlaybackTriggers(PlaybackControl& control);

    // Takes the note chord nearest to the track's start as the cue.
    void cue();

    // A note-change event (kind 7) whose sounding notes share at least a tenth of their pitches with the cue
    // starts playback; the first note chord at or after the play position becomes the next cue.
    void startOnChord(const EngineEvent& event);

    // Stops playback once the time reaches the stop time.
    void stopAtTime(double timeMs);

    // Plays while the chord 100 ms before the time (within 50 ms) was played or holds no notes, stops when
    // it was missed.
    void follow(double timeMs);

    void start();
    void stop();

    void setStopTime(int timeMs) { stopTime = timeMs; }
    const TabChord& getCueChord() const { return cueChord; }

private:
    PlaybackControl& control;
    TabChord cueChord;
    int stopTime = 0;
};
