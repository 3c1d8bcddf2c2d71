#pragma once

#include <juce_core/juce_core.h>

// The code of every plug-in library loaded into the process, with the library's file name, so that the
// crash report can name the plug-in whose code a crashing thread runs (see LibraryCode).
//
// Threading: add and remove on the thread that loads and unloads the library; find on any thread, a
// signal handler included.
namespace PluginLibraryCode
{
/** Notes the library that holds addressInLibrary under name; the slot to remove, or -1 when all are
    taken. */
int add(const void* addressInLibrary, const juce::String& name);
/** Before the library is unloaded. */
void remove(int slot);
/** Async-signal-safe: the name of the noted library that holds the first of the addresses that lies in
    one (for a stack's return addresses, the innermost plug-in), or null. */
const char* find(void* const* addresses, int numAddresses);
} // namespace PluginLibraryCode
