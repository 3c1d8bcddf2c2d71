/*
 * Holds the display names of the ten setting codes, searched linearly by code, and helpers that
 * derive a setting's MIDI learn key and map values into the unit range.
 */
#include "app/SettingInfo.h"

#include <cmath>

// Entries are not in code order (recognition type, code 2, comes first), so look them up through
// find, never by indexing with a code.
const SettingInfo SettingInfo::table[SettingInfo::numSettings] = {
    {recognitionType, "Recognition Type"}, {sensitivity, "Sensitivity"},
    {pitchPrediction, "Pitch Prediction"}, {sustain, "Sustain"},
    {pitchBends, "Pitch Bends"},           {pitchBendRange, "Pitch Bend Range"},
    {pitchShift, "Pitch Shift"},           {midiVelocity, "MIDI Velocity"},
    {instrumentGain, "Instrument Gain"},   {effectGain, "Effect Gain"},
};

const SettingInfo* SettingInfo::find(int code)
{
    for (const auto& entry : table)
        if (entry.code == code)
            return &entry;
    return nullptr;
}

juce::String midiLearnKey(const juce::String& settingName)
{
    // Example: "Pitch Bend Range" becomes "pitch-bend-range-cc".
    return settingName.replaceCharacter(' ', '-').toLowerCase() + "-cc";
}

float normalise(float value, float lo, float hi)
{
    if (value < lo)
        return 0.0f;
    // Example: pitch shift 30 in -24..24 is capped at 24, giving (24 + 24) / 48 = 1.
    return (std::min(value, hi) - lo) / std::abs(hi - lo);
}

int nearestInteger(float value)
{
    // The default rounding mode rounds halves to even.
    return (int)std::nearbyint((double)value);
}
