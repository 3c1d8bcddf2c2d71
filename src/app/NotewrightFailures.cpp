/*
 * Turns a script's error into a one-line description and keeps it for slot 1 to 3; record()
 * returns true only for a description not seen before, whichever slot it came from.
 */
#include "app/NotewrightFailures.h"

namespace
{
bool isSlot(int slot)
{
    return slot >= 1 && slot <= NotewrightFailures::slots;
}
} // namespace

juce::String NotewrightFailures::describe(const juce::String& scriptName, const juce::String& error)
{
    auto line = error.upToFirstOccurrenceOf("\n", false, false).trim();
    // Lua names a script run from its text after that text: [string "first line..."]:3: message.
    const juce::String chunkEnd = "\"]:";
    if (line.startsWith("[string \"") && line.contains(chunkEnd))
        line = "line " + line.fromFirstOccurrenceOf(chunkEnd, false, false);
    return "Notewright \"" + scriptName + "\" failed: " + line;
}

bool NotewrightFailures::record(int slot, const juce::String& scriptName, const juce::String& error)
{
    const auto description = describe(scriptName, error);
    // A slot outside 1 to 3 stores nothing, but its description still counts as told.
    if (isSlot(slot))
        failures[(size_t)(slot - 1)] = description;
    // clear() never empties told, so the same failure after a clear is not told again.
    if (told.contains(description))
        return false;
    told.add(description);
    return true;
}

void NotewrightFailures::clear(int slot)
{
    if (isSlot(slot))
        failures[(size_t)(slot - 1)] = {};
}

juce::String NotewrightFailures::get(int slot) const
{
    return isSlot(slot) ? failures[(size_t)(slot - 1)] : juce::String();
}
