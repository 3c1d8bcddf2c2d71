#pragma once

#include "instruments/SampleBank.h"

#include <functional>

class Archive;
class Track;

// A bank read from a line-oriented SFZ sample map inside an archive, with its Ogg Vorbis or WAV samples
// next to it, or from a map's text with its samples from a source of the caller's. Never fails: what
// cannot be read is left out or stays silent. A reading that its stop question ends (asked before each
// line, so between two samples) leaves the bank part-read.
//
// Threading: built wholly on the constructing thread; touches no shared state.
class SampleBankSfz : public SampleBank
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SampleBankSfz>;
    /** Gives the sound the samples the map names at path (in lower case, without a leading backslash). */
    using SampleSource = std::function<void(const juce::String& path, StereoSound& sound)>;

    // Reads node when it is an SFZ file, otherwise its first child that is one; stops early once
    // shouldStop, when given, answers true.
    explicit SampleBankSfz(Archive* node, std::function<bool()> shouldStop = {});
    // Reads the map's text, each sample from source; stops early once shouldStop, when given, answers true.
    SampleBankSfz(const juce::String& sampleMap, const SampleSource& source,
                  std::function<bool()> shouldStop = {});
    ~SampleBankSfz() override = default;

    // A new, encoded bank sharing the first sound that answers each note and velocity the track plays;
    // null when the track needs none.
    virtual SampleBank::Ptr extractUsedSounds(const Track& track) const;

    // A key value: a number, or a sharp note name of octaves 2 to 7 ("c4" = 60); 0 otherwise.
    static int parseKey(const juce::String& value);

    /** Whether the stop question ended the reading before its end. */
    bool wasStopped() const { return stopped; }

private:
    void readSfz(Archive& sfzNode);
    void readSfz(const juce::String& sampleMap, const SampleSource& source);
    void loadSample(Archive& sfzNode, StereoSound& sound, const juce::String& path);

    std::function<bool()> shouldStop;
    bool stopped = false;
};
