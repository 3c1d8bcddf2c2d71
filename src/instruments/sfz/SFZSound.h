#pragma once

#include "instruments/sfz/SFZZone.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>
#include <vector>

class Archive;

// An SFZ instrument read from a file inside an archive: its regions in file order, the sample files
// they name (each loaded once), the errors met while reading and the opcodes it does not understand.
//
// Threading: read and loaded on one thread (a loader or the message thread) before it is added to a
// player; afterwards the audio thread only reads it.
class SFZSound : public juce::SynthesiserSound
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SFZSound>;

    // The archive node must outlive the sound.
    explicit SFZSound(Archive* fileNode);
    ~SFZSound() override;

    bool appliesToNote(int) override { return true; }
    bool appliesToChannel(int) override { return true; }

    // Reads the file's regions; what cannot be read becomes an error text.
    virtual void loadRegions();
    // Loads every sample file, reporting the fraction done through progress (when given); stops early when
    // thread (when given) is asked to exit.
    virtual void loadSamples(juce::AudioFormatManager& formats, std::atomic<double>* progress = nullptr,
                             juce::Thread* thread = nullptr);
    virtual int getNumPresets() { return 1; }
    virtual juce::String getPresetName(int) { return {}; }
    virtual void selectPreset(int) {}
    virtual int getSelectedPreset() { return 0; }

    // The region's sample file for path below the file's folder (and default path): null when missing.
    SFZSampleFile* addSample(juce::String path, juce::String defaultPath);
    void addRegion(const SFZZone& region) { regions.push_back(std::make_unique<SFZZone>(region)); }
    void addError(const juce::String& text) { errors.add(text); }
    void addUnsupportedOpcode(const juce::String& text) { unsupported.addIfNotAlreadyThere(text); }

    // The first region in file order that holds the note and velocity and has the trigger; an attack
    // region also answers first and legato.
    const SFZZone* getRegionFor(int note, int velocity, int trigger) const;

    int getNumRegions() const { return (int)regions.size(); }
    const SFZZone& getRegion(int index) const { return *regions[(size_t)index]; }
    const juce::StringArray& getErrors() const { return errors; }
    const juce::StringArray& getUnsupportedOpcodes() const { return unsupported; }
    Archive* getFile() const { return file; }

private:
    bool loadSample(juce::AudioFormatManager& formats, SFZSampleFile& sample);

    Archive* file;
    std::vector<std::unique_ptr<SFZZone>> regions;
    std::vector<std::unique_ptr<SFZSampleFile>> samples;
    juce::StringArray errors;
    juce::StringArray unsupported;
};
