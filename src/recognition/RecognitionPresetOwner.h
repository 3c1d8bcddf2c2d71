#pragma once

#include <juce_core/juce_core.h>

/** What the recognition presets need of the controller that owns them: the product
    they belong to, where their files live, the project settings, and the setters that
    reach the player and its recogniser. The controller implements it; tests use a fake.

    Threading: the preset manager calls these on whatever thread called the manager
    (the message thread, or a plug-in host's thread), one call at a time. Never called
    from the audio thread. */
class RecognitionPresetOwner
{
public:
    virtual ~RecognitionPresetOwner() = default;

    /** The process-wide edition code: 10 guitar, 20 bass, 30 violin, 100 fourth edition. */
    virtual int getProductKind() = 0;

    /** The user directory, or its child of that name when subfolder is not empty;
        created when missing. */
    virtual juce::File getUserFolder(const juce::String& subfolder) = 0;

    virtual juce::String getProjectValue(const juce::String& key, const juce::String& defaultValue) = 0;
    virtual void setProjectValue(const juce::String& key, const juce::var& value) = 0;

    /** The lowest open-string note of the player's current tuning. */
    virtual int getLowestNote() = 0;

    /** Retunes the player (and its recogniser) from this lowest open-string note. */
    virtual void setLowestNote(int note) = 0;

    /** Passes level to the recogniser as its spectrum mode; no notification. */
    virtual void setRecognitionWindowLevel(int level) = 0;

    /** Sets the recogniser's overall sensitivity, then notifies setting code 0. */
    virtual void setSensitivity(float value) = 0;

    /** Sets the recogniser's sensitivity of one MIDI note (0..127); no notification. */
    virtual void setNoteSensitivity(int note, float value) = 0;

    /** Tells every control observer that the setting of this code changed. */
    virtual void notifyControlChanged(int code) = 0;

    /** Asks for RecognitionPresetManager::flushPresetWrites on the message thread in about delayMs; a
        request while an earlier one is still due changes nothing. */
    virtual void schedulePresetWrites(int delayMs) = 0;

    /** A preset file could not be written, for the reason in the user's words (whyNot); told once until a
        write of that preset succeeds again. */
    virtual void presetFileNotWritten(const juce::String& name, const juce::File& file,
                                      const juce::String& whyNot) = 0;

    /** A preset file was left out or corrected while it was read: one line for the log, naming the file. */
    virtual void presetFileNote(const juce::String& line) = 0;
};
