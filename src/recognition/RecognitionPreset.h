#pragma once

#include <juce_core/juce_core.h>

#include <array>

class RecognitionPresetOwner;

/** One recognition set-up ("setup" on screen): tuning, Pitch Prediction, sensitivity and
    a per-note sensitivity curve, with its one-line ";" text form.

    A plain value: copies are independent. Not thread-safe; used on its caller's thread. */
class RecognitionPreset
{
public:
    static constexpr int numNotes = 128;
    static constexpr int writtenVersion = 6;
    static constexpr int createdRevision = 3;

    /** Used when a preset has no owner to ask. */
    static constexpr int fallbackProductKind = 10;
    static constexpr int fallbackLowestNote = 40;

    RecognitionPreset();

    /** Revision, Pitch Prediction, sensitivity, curve, flags, instrument kind, lowest note and
        fret noise filter at their defaults; builtIn, name and owner stay. */
    void setDefaults();

    /** Curve rising over 48 notes from startNote, from base towards 1. */
    void setSensitivityRamp(int startNote, float base);

    /** Where the default curve starts rising for the preset's product: 28 on the bass, 38 elsewhere. */
    int defaultRampStart() const;

    /** Always yields a preset: a text that is no valid preset of versions 1 to 6 leaves the defaults, and
        so does a token that holds no number for its own field. */
    static RecognitionPreset fromString(bool builtIn, RecognitionPresetOwner* owner, const juce::String& name,
                                        const juce::String& text);

    /** The version-6 text: 262 tokens joined by ";", no line end. */
    juce::String toString() const;

    /** Brings every value into the range the recogniser and the interface work in: a sensitivity that is
        not a number (NaN) takes its default, any other is clamped to 0..1; Pitch Prediction is clamped to
       0..3 and the lowest note to 0..80. The text form itself reads and writes values as they stand. */
    void limitToRanges();

    bool builtIn = false;
    juce::String name;
    int revision = createdRevision;
    int pitchPrediction = 3;
    float sensitivity = 0.25f;
    std::array<float, numNotes> noteSensitivity{};
    std::array<bool, numNotes> noteSensitivityEnabled{};
    int instrumentKind = fallbackProductKind;
    int lowestNote = fallbackLowestNote;
    float fretNoiseFilter = 0.1f;
    RecognitionPresetOwner* owner = nullptr;

private:
    int productKind() const;
    void readTokens(const juce::StringArray& tokens);
};
