/*
 * Applies preset settings straight to the recogniser and keeps project values in an in-memory map.
 * The lowest note is cached here, so getLowestNote answers without asking the recogniser.
 */
#include "recognition/OfflinePresetTarget.h"

#include "recognition/RecognitionProcessor.h"

// Starts from a default lowest note of 28 for kind 20, 55 for kind 30 and 40 otherwise, without
// passing it to the recogniser; only setLowestNote does that.
OfflinePresetTarget::OfflinePresetTarget(RecognitionProcessor& r, int kind, const juce::File& folder)
    : recogniser(r), productKind(kind), userFolder(folder), lowestNote(kind == 20   ? 28
                                                                       : kind == 30 ? 55
                                                                                    : 40)
{
}

juce::File OfflinePresetTarget::getUserFolder(const juce::String& subfolder)
{
    return subfolder.isEmpty() ? userFolder : userFolder.getChildFile(subfolder);
}

juce::String OfflinePresetTarget::getProjectValue(const juce::String& key, const juce::String& defaultValue)
{
    const auto found = project.find(key);
    // An unknown key yields the caller's default and adds nothing to the map.
    return found != project.end() ? found->second : defaultValue;
}

void OfflinePresetTarget::setProjectValue(const juce::String& key, const juce::var& value)
{
    // Only the value's text form is kept, so getProjectValue returns a string whatever type was
    // set.
    project[key] = value.toString();
}

void OfflinePresetTarget::setLowestNote(int note)
{
    // Cached before the recogniser is told, so getLowestNote reports the new note.
    lowestNote = note;
    recogniser.setLowestNote(note);
}

void OfflinePresetTarget::setRecognitionWindowLevel(int level)
{
    recogniser.setSpectrumMode(level);
}

void OfflinePresetTarget::setSensitivity(float value)
{
    recogniser.setSensitivity(value);
}

void OfflinePresetTarget::setNoteSensitivity(int note, float value)
{
    recogniser.setNoteSensitivity(note, value);
}
