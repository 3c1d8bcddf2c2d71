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

    /** How much of a text was read: the fields its version holds, those of them that could not be read
        (missing, or holding no number or one out of the field's range), those that could not be placed
        with certainty because the text holds tokens too many or too few inside, or values out of place
        with the count right (shift: how many too many, negative when too few), and tokens too many that
        were skipped. */
    struct Reading
    {
        int fields = 0;
        int unread = 0;
        int unplaced = 0;
        int shift = 0;
        int stray = 0;
        bool isWhole() const { return fields > 0 && unread == 0 && unplaced == 0 && stray == 0; }
        bool readNothing() const { return fields == unread + unplaced; }
    };

    /** Always yields a preset: what can be read of a text of versions 1 to 6 is read, and every field
        that cannot be read (no number, or one out of its range) keeps its default (a text of no known
        version leaves them all). An empty token too many is skipped. Where the text is damaged inside
        (tokens too many or too few, at one place or several, or values that do not fit their fields with
        the count right, as a value deleted at one place and one added at another leave it), a field is read
        only where its token is certain (see TokenPlacement). The others keep their defaults. reading, when
        given, tells how much was read. */
    static RecognitionPreset fromString(bool builtIn, RecognitionPresetOwner* owner, const juce::String& name,
                                        const juce::String& text, Reading* reading = nullptr);

    /** The version-6 text: 262 tokens joined by ";", no line end. */
    juce::String toString() const;

    /** Brings every value into the range the recogniser and the interface work in: a sensitivity that is
        not a number (NaN) takes its default, any other is clamped to 0..1; Pitch Prediction is clamped to
       0..3 and the lowest note to 0..80. The text form writes values as they stand; it reads none out of
       its field's range. */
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
    Reading readTokens(juce::StringArray tokens);
};
