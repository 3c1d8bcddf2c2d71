#pragma once

#include <juce_core/juce_core.h>

// How the records of the plug-ins that crashed the program or are left out (PluginRestoreGuard, RunMarker)
// name a hosted plug-in, and how the notices and the slot name it again. Plug-ins may share a name (the
// variants of a suite, a copy under another file name), so a record holds, beside the identifier the project
// uses ("name (VST)"), the plug-in's file and unique id, which tell it from its namesakes, and its name as
// the plug-in list shows it (with what tells it apart there, see PluginTwins). A record is one line: its
// fields apart by tabs. A record of an earlier version holds the identifier alone and stands for every
// plug-in of that identifier.
//
// Threading: any thread (plain values).
struct PluginIdentity
{
    juce::String identifier; // "name (VST)"
    juce::String file;       // empty in a record of an earlier version
    juce::String uid;
    juce::String shownName; // as the list names it; empty: as the identifier does

    juce::String toRecord() const;
    static PluginIdentity fromRecord(const juce::String& record);

    /** Whether the plug-in a record names is the one another names: the same file and unique id, or the
        same identifier where either record holds no file (an earlier version's). */
    static bool isSame(const juce::String& record, const juce::String& otherRecord);
    /** How the notices name the plug-in of a record: as the list did. */
    static juce::String shownNameOf(const juce::String& record);
};
