#pragma once

#include <juce_core/juce_core.h>

// What a performance setting may hold: its project key, its range and its default. Every value that
// reaches a setting (a project file, the plug-in's state, a host, MIDI learn or the interface) passes
// through limit() or read(): a non-number (NaN, or a text that is no number) becomes the default, any
// other value, infinities included, is clamped into the range, and a whole-numbered setting drops its
// fraction, as the stored integers always did.
//
// Threading: constant tables; any thread.
struct SettingRange
{
    const char* key; // the project key; null for the two settings that the recognition preset holds
    double lowest, highest, defaultValue;
    bool whole;

    double limit(double value) const;
    /** A stored text: the default when it is not a number (an empty or missing value included). */
    double read(const juce::String& text) const;
    /** The default as the setting code's normalised value. */
    float normalisedDefault() const;

    /** The range of a setting code 0..9, or null. */
    static const SettingRange* ofCode(int code);
    /** "velocitycurve", which has no setting code. */
    static const SettingRange velocityCurve;
};
