/*
 * Starts and stops playback through a PlaybackControl from guitar events and clock times.
 * startOnChord matches against the cue chord kept by cue, then moves the cue on; stopAtTime
 * compares with the stop time set beforehand.
 */
#include "engine/score/PlaybackTriggers.h"

#include "engine/score/ChordNotes.h"
#include "engine/score/ScoreMatcher.h"
#include "engine/score/ScoreTime.h"

#include <cstdlib>

PlaybackTriggers::PlaybackTriggers(PlaybackControl& c) : control(c) {}

void PlaybackTriggers::cue()
{
    const Track* track = control.getPlayerTrack();
    if (track == nullptr)
        return;

    // When getChord gives null, the earlier cue stays.
    if (const auto* chord = track->getChord(nearestChord(*track, 0)))
        cueChord = *chord;
}

void PlaybackTriggers::startOnChord(const EngineEvent& event)
{
    if (event.kind != EngineEvent::noteChanges)
        return;

    TabChord sounding;
    sounding.tuning = event.chord.tuning;
    for (const auto* note : event.chord.notes)
        if (note->velocity != 0)
            addNote(sounding, *note);

    if (!sharesPitchesWith(sounding, cueChord, 0.1f))
        return;

    if (const Track* track = control.getPlayerTrack())
    {
        const int position = roundToMilliseconds(control.getPositionMs());
        // A negative result keeps the cue as it is.
        const int next = track->findChordFrom(position, 0, track->getNumChords() - 1, false, true, false);
        if (next >= 0)
            cueChord = *track->getChord(next);
    }

    // Plays once the pitches match, even when no track is loaded.
    control.play();
}

void PlaybackTriggers::stopAtTime(double timeMs)
{
    // With the stop time left at 0, any time of 0 or more stops playback.
    if (control.getPlayerTrack() != nullptr && roundToMilliseconds(timeMs) >= stopTime)
        control.stopPlayback();
}

void PlaybackTriggers::follow(double timeMs)
{
    const Track* track = control.getPlayerTrack();
    if (track == nullptr)
        return;

    // Example: at 1000 ms, x is 900; a chord at 940 decides, while one at 960 is too far and
    // changes nothing.
    const int x = roundToMilliseconds(timeMs - 100.0);
    const auto* chord = track->getChord(nearestChord(*track, x));
    if (chord == nullptr || std::llabs((int64_t)chord->time - x) > 50)
        return;

    if (isEmptyOrMarked(*chord))
        control.play();
    else
        control.stopPlayback();
}

void PlaybackTriggers::start()
{
    control.play();
}

void PlaybackTriggers::stop()
{
    control.stopPlayback();
}
