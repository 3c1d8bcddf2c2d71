/*
 * Gives each setting code its range and default from a table indexed by code, plus a separate
 * range for the velocity curve, and turns raw values and stored texts into values inside those
 * ranges.
 */
#include "app/SettingRange.h"

#include "app/SettingInfo.h"

#include <charconv>
#include <cmath>

namespace
{
// Indexed by setting code.
const SettingRange ranges[SettingInfo::numSettings] = {
    {nullptr, 0.0, 1.0, 0.25, false},         // 0 sensitivity of the current preset
    {nullptr, 0.0, 3.0, 3.0, true},           // 1 pitch prediction of the current preset
    {"polyphony", 1.0, 5.0, 5.0, true},       // 2
    {"pitchbendtype", 0.0, 1.0, 0.0, true},   // 3
    {"pitchbendrange", 1.0, 12.0, 2.0, true}, // 4
    {"pitchshift", -24.0, 24.0, 0.0, true},   // 5
    {"sustaintype", 0.0, 2.0, 0.0, true},     // 6
    {"velocitygain", 0.0, 1.0, 0.5, false},   // 7
    {"instrumentgain", 0.0, 1.0, 0.5, false}, // 8
    {"effectgain", 0.0, 1.0, 0.5, false},     // 9
};
} // namespace

const SettingRange SettingRange::velocityCurve{"velocitycurve", -2.0, 2.0, 0.0, true};

const SettingRange* SettingRange::ofCode(int code)
{
    // Codes outside 0..9, the idle learn target 11 included, give null.
    return juce::isPositiveAndBelow(code, SettingInfo::numSettings) ? &ranges[code] : nullptr;
}

double SettingRange::limit(double value) const
{
    if (std::isnan(value))
        return defaultValue;
    // Example: pitch shift 30.7 is truncated to 30, then clamped to 24.
    return juce::jlimit(lowest, highest, whole ? std::trunc(value) : value);
}

double SettingRange::read(const juce::String& text) const
{
    // The whole text must be one number; "nan" parses, and limit() turns it into the default.
    auto number = text.trim().toStdString();
    // A leading plus is dropped because std::from_chars accepts only a minus sign.
    if (!number.empty() && number.front() == '+')
        number.erase(0, 1);
    double value = 0.0;
    const auto end = number.data() + number.size();
    const auto [stop, error] = std::from_chars(number.data(), end, value);
    // Text after the number, as in "3 semitones", leaves stop short of end and gives the default.
    if (number.empty() || error != std::errc() || stop != end)
        return defaultValue;
    return limit(value);
}

float SettingRange::normalisedDefault() const
{
    // Example: pitch bend range's default 2 in 1..12 gives (2 - 1) / 11, about 0.091.
    return normalise((float)defaultValue, (float)lowest, (float)highest);
}
