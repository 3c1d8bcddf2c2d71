#pragma once

#include "core/LoadedLibraries.h"

#include <juce_core/juce_core.h>

// The code of every plug-in library loaded into the process, with the library's file name, so that the
// crash handler can name the plug-in whose code a crashing thread runs (see LibraryCode). A plug-in's code
// is its own file and every library that came into the process with it: those its file needs (a thin VST
// file linked to its own core library), those it loads itself while the host calls it, as many as it brings,
// and any library loaded from its folder or below it that the program had not loaded itself, whenever and by
// whichever thread (found at the crash in the kernel's list of mappings). A library another plug-in brought
// counts for this one too when its file needs it. A library the program had loaded before is nobody's, as
// it is shared. A noted library counts only while the kernel's list still maps that same file there: once a
// plug-in unloads it, the addresses it held say nothing of that plug-in. Once the program hosts a library's
// plug-in in a slot, the slot's name for it goes beside the file name, for the crash record.
//
// Whose a crash is, the certain fact before the likely one: the plug-in whose call the crashing thread is
// inside (PluginCallInProgress); then the plug-in whose call created the thread, or a thread that created it
// (ThreadLineage), where the thread runs no code of the program's and some code that may be the plug-in's
// (a thread running only code the process had before the plug-in came is a shared library's worker, which
// any plug-in may feed); then the innermost frame in a plug-in's own file, in a library its file needs, in
// one its folder holds. Under the call and the lineage alike, another plug-in's own file that runs before any
// code of that plug-in's is the other one's. A library that only came during a plug-in's load or call, and
// that its file does not need, may have been loaded meanwhile by another plug-in's thread: it counts on a
// thread of that plug-in's lineage only, and blames nobody elsewhere.
//
// Nothing here calls into the loader while it holds its own lock: a thread in a library's constructor holds
// the loader's lock, and may wait for ours.
//
// Threading: openingAs, reserve, add, addLoadedSince, remove and setHostedName on any thread but an audio
// thread (the loader's list is read); the finds, fileName and hostedName on any thread, a signal handler
// included.
namespace PluginLibraryCode
{
/** The calling thread opens the plug-in the program is to host under name (empty: none): the slot it
    reserves next is hosted under that name from the start of its library's load, so that a crash in the
    load, the entry point or the opening calls is that plug-in's. */
void openingAs(const juce::String& name);
/** Takes a slot for the library of file, which the calling thread loads next; threads started in calls
    marked with mark (see ThreadLineage) are its. The slot to add to and remove, or -1 when all are taken. */
int reserve(const juce::File& file, int mark = 0);
/** Notes the library of file in slot, now loaded and holding addressInLibrary, with the libraries loaded
    since before. */
void add(int slot, const void* addressInLibrary, const juce::File& file, const LoadedLibraries& before);
/** The plug-in in slot may have loaded libraries since before (during a call): they are its code too, by
    the moment they came. */
void addLoadedSince(int slot, const LoadedLibraries& before);
/** Before the library is unloaded; its code is remembered as unloaded until its slot is taken again. */
void remove(int slot);
/** The name under which the program hosts the plug-in of slot; empty to take it back. */
void setHostedName(int slot, const juce::String& name);

/** Async-signal-safe: the slot of the noted plug-in whose code holds the first of the addresses that lies
    in one (of code several share, lineage's, else a plug-in's own file), or -1; only slots with a hosted name
   when hostedOnly. What only came during a plug-in's call, and a folder's library, count on a thread of the
    lineage of the plug-in in slot lineage (findCreator) for that one alone; where no lineage is known,
    only a folder's library does. */
int find(void* const* addresses, int numAddresses, bool hostedOnly = false, int lineage = -1);
/** Async-signal-safe: the plug-ins a crash on the calling thread is blamed on (see above), at most
    maxOwners of them, into owners; how many. frames: the thread's stack below the crash handler's own
    frames, the faulting address first. Only slots with a hosted name when hostedOnly. */
int findOwnersOfThread(void* const* frames, int numFrames, int* owners, int maxOwners, bool hostedOnly);
/** The same, of a stack taken in the crash handler (its own frames first), of hosted plug-ins. */
int findOwners(void* const* addresses, int numAddresses, int* owners, int maxOwners);
/** Async-signal-safe: the slot of the plug-in whose call created the calling thread, or a thread that
    created it, when none of the addresses (its stack, below the crash handler's frames) lies in the
    program's own code; -1 otherwise. */
int findCreator(void* const* addresses, int numAddresses, bool hostedOnly = false);
/** Async-signal-safe: the library's file name, and the name it is hosted under (empty when none), of a
    slot that find answered. */
const char* fileName(int slot);
/** Async-signal-safe: the slot of a plug-in library unloaded since whose code held address, or -1: the
    crash report names it for a thread that outlived it. */
int findUnloaded(const void* address);
const char* hostedName(int slot);
} // namespace PluginLibraryCode
