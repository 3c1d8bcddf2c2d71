#pragma once

#include <juce_core/juce_core.h>

// The ten settings that MIDI learn and the plug-in's host parameters reach by code, with their
// display names. Code 11 is no setting (the idle learn target).
struct SettingInfo
{
    int code;
    const char* name;

    enum Code
    {
        sensitivity = 0,
        pitchPrediction = 1,
        recognitionType = 2,
        pitchBends = 3,
        pitchBendRange = 4,
        pitchShift = 5,
        sustain = 6,
        midiVelocity = 7,
        instrumentGain = 8,
        effectGain = 9,
        none = 11,
    };

    static constexpr int numSettings = 10;

    /** The table in its stored order. */
    static const SettingInfo table[numSettings];

    /** The first entry with the code, or null. */
    static const SettingInfo* find(int code);
};

/** The project key of a setting's learned controller: blanks become "-", lower case, then "-cc". */
juce::String midiLearnKey(const juce::String& settingName);

/** 0 below lo, else (min(v, hi) - lo) / |hi - lo|, in single precision. */
float normalise(float value, float lo, float hi);

/** The integer nearest to the single-precision value, halves to even. */
int nearestInteger(float value);
