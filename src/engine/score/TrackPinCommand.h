#pragma once

#include "engine/score/Song.h"

// Pins a bar of a track to a time in the song's recording. The bars between the neighbouring pins are
// stretched to fit, the same bars of every other track move alike, and every chord follows its bar. An
// undoable edit kept in the song's command history; pinning the same bar again replaces the previous pin.
//
// Threading: message thread, like the rest of the score model.
class Track::PinCommand : public Command
{
public:
    PinCommand(Track& track, int chordIndex, int targetTime);

    // Fails for a chord that is not a bar, for a track without a song, and for a pin that would bring a
    // chord more than 250 ms before its predecessor or two bars closer than 250 ms; a failed pin leaves
    // every time, the pins and the history as they were.
    bool perform() override;

    // Puts every chord time of every track and the bar's pin back as they were before perform.
    bool undo() override;

    int getChordIndex() const { return chordIndex; }
    const Track* getTrack() const { return track.get(); }

private:
    Track::Ptr track;
    int chordIndex;
    int targetTime;
    SavedTimes savedTimes;
    int barOrdinal = -1;
    bool wasPinned = false;
    int previousPinTime = 0;

    void moveBars(int barTime);
    bool chordsStayInOrder() const;
    void updateAllTracks();
};
