#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Keeps a hosted plug-in that crashes while its saved state is handed back from locking the user out.
// The plug-in is noted in the global settings, written to disk, just before the hand-over, and the note
// is taken away just after. A note found at the next start names the plug-in that ended the last run:
// the loads the user did not ask for (at start, at a project load) leave it out for the rest of the run,
// so the program comes up; its state stays in the project until the user chooses it again.
//
// Threading: message thread only.
class PluginRestoreGuard
{
public:
    /** writeSettings writes the global settings to disk and answers whether it could. */
    PluginRestoreGuard(juce::PropertySet& globalSettings, std::function<bool()> writeSettings);

    /** The plug-in a note of the last run names (empty when none); from now on it is left out. */
    juce::String takeCrashedPlugin();

    bool isLeftOut(const juce::String& identifier) const { return leftOut.contains(identifier); }
    /** The user chose the plug-in again: it loads like any other. */
    void letIn(const juce::String& identifier) { leftOut.removeString(identifier); }

    /** Runs handOver with the plug-in noted on disk meanwhile. */
    void restore(const juce::String& identifier, const std::function<void()>& handOver);

private:
    juce::PropertySet& settings;
    std::function<bool()> write;
    juce::StringArray leftOut;

    JUCE_DECLARE_NON_COPYABLE(PluginRestoreGuard)
};
