#pragma once

#include "engine/score/SongFileIO.h"

#include <set>
#include <vector>

// A track's own sample bank as the song file carries it: its gain, the zones of its sounds and grooves,
// and one Ogg Vorbis block that holds the audio of every zone, sounds first, in zone order. The block is
// kept exactly as read and is not decoded here; playing these sounds is the sampler's business, whose bank
// takes the place of this one when it can be filled from a song.
class SongSampleBank : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SongSampleBank>;

    struct Sound
    {
        int length = 0; // sample frames
        int rootKey = 0;
        int tune = 0; // cents
        int highKey = 0;
        int lowKey = 0;
        int lowVelocity = 0;
        int highVelocity = 0; // 0: any velocity
        int loopStart = 0;
        int loopLength = 0; // 0: no loop
    };

    struct Groove
    {
        std::set<int> keys;
        int length = 0; // sample frames
    };

    float gain = 1.0f;
    std::vector<Sound> sounds;
    std::vector<Groove> grooves;
    juce::MemoryBlock audio;
};

// Reads a bank record after its tag and track index: gain, zone counts, zones, then items up to tag 1.
SongSampleBank::Ptr readSampleBank(SongFileInput& in);

// Reads one zone record into the bank: a zone that names groove keys becomes a groove, any other a sound.
void readSoundZone(SongFileInput& in, SongSampleBank& bank);

// Writes the bank's record for the track. Nothing is written for a bank without audio.
void writeTrackSampleBank(SongFileOutput& out, int trackIndex, const SongSampleBank& bank);
