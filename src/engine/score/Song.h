#pragma once

#include "engine/score/Track.h"
#include "engine/score/UndoStack.h"

// A tablature score in memory: three descriptive texts and an integer setting that the model only carries,
// the tracks, the bar pins and the companion recording. The command history holds the song's edits.
//
// Threading: built and used on one thread (the message thread).
class Song : public UndoStack, public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Song>;

    Song() = default;
    ~Song() override;

    int getNumTracks() const { return tracks.size(); }
    Track* getTrack(int index) const { return tracks[index].get(); }

    // The song keeps a reference to the track and becomes its song.
    void addTrack(Track::Ptr track);

    juce::String mediaPath; // the companion recording; the song file stores its ".ogg" sibling
    juce::String firstText;
    juce::String secondText;
    juce::String thirdText;
    int integerSetting = 0;
    std::map<int, int> barPins; // bar number -> pinned time in milliseconds
    std::unique_ptr<juce::MemoryBlock> embeddedAudio;

private:
    juce::ReferenceCountedArray<Track> tracks;

    JUCE_DECLARE_NON_COPYABLE(Song)
};
