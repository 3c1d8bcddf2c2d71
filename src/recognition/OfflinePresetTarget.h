#pragma once

#include "recognition/RecognitionPresetOwner.h"

#include <map>

class RecognitionProcessor;

// Lets a recognition preset manager apply its presets straight to one recogniser, as the controller
// applies them through the player, for recognition without a running program (tn-recognise). It
// reads the presets of the given user folder; project values live in memory only.
//
// Threading: the thread that runs the offline recognition.
class OfflinePresetTarget : public RecognitionPresetOwner
{
public:
    OfflinePresetTarget(RecognitionProcessor& recogniser, int productKind, const juce::File& userFolder);

    int getProductKind() override { return productKind; }
    // The folder as it is: nothing is created.
    juce::File getUserFolder(const juce::String& subfolder) override;
    juce::String getProjectValue(const juce::String& key, const juce::String& defaultValue) override;
    void setProjectValue(const juce::String& key, const juce::var& value) override;
    int getLowestNote() override { return lowestNote; }
    void setLowestNote(int note) override;
    void setRecognitionWindowLevel(int level) override;
    void setSensitivity(float value) override;
    void setNoteSensitivity(int note, float value) override;
    void notifyControlChanged(int) override {}
    // Its manager is read-only: nothing is written, so nothing can fail to be.
    void schedulePresetWrites(int) override {}
    void presetFileNotWritten(const juce::String&, const juce::File&, const juce::String&) override {}
    // Kept for the tool to print: the recogniser's library writes to no stream of its own.
    void presetFileNote(const juce::String& line) override { notes.add(line); }

    /** What reading the preset files corrected or left out, one line each. */
    const juce::StringArray& getNotes() const { return notes; }

private:
    RecognitionProcessor& recogniser;
    const int productKind;
    const juce::File userFolder;
    int lowestNote;
    std::map<juce::String, juce::String> project;
    juce::StringArray notes;
};
