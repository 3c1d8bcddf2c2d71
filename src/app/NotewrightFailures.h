#pragma once

#include <juce_core/juce_core.h>

#include <array>

// Why the script of each Notewright chain slot (1 to 3) failed to start, for the slot's list to show,
// and which failures the user has been told of already, so that a dialog comes only the first time.
//
// Threading: message thread only.
class NotewrightFailures
{
public:
    static constexpr int slots = 3;

    // What a user reads: the script's name and the first line of its error, with Lua's name for the
    // script's text replaced by "line".
    static juce::String describe(const juce::String& scriptName, const juce::String& error);

    // Keeps the failure of the slot's script; true when the user has not been told of it yet.
    bool record(int slot, const juce::String& scriptName, const juce::String& error);
    void clear(int slot);
    // The failure's description, "" while the slot's script did not fail.
    juce::String get(int slot) const;

private:
    std::array<juce::String, slots> failures;
    juce::StringArray told;
};
