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
// plug-in unloads it, the addresses it held say nothing of that plug-in. A thread whose stack runs through
// no such code, nor the program's, is the plug-in's whose call created it or a thread that created it (see
// ThreadLineage): the thread of a core the plug-in loaded on a thread of its own, from anywhere. That is
// certain, while a library that came during a plug-in's load or call, and that its file does not need, may
// have been loaded meanwhile by another plug-in's thread: on a thread of one plug-in's lineage, such a
// library, and one its folder holds, count for that plug-in only. Once the
// program hosts a library's plug-in in a slot, the slot's name for it goes beside the file name, for the
// crash record.
//
// Nothing here calls into the loader while it holds its own lock: a thread in a library's constructor holds
// the loader's lock, and may wait for ours.
//
// Threading: add, addLoadedSince, remove and setHostedName on any thread but an audio thread (the loader's
// list is read); find, findOwners, findCreator, fileName and hostedName on any thread, a signal handler
// included.
namespace PluginLibraryCode
{
/** Notes the library of file, which holds addressInLibrary, with the libraries loaded since before; threads
    started in calls marked with mark (see ThreadLineage) are its. The slot to remove, or -1 when all are
    taken. */
int add(const void* addressInLibrary, const juce::File& file, const LoadedLibraries& before, int mark = 0);
/** The plug-in in slot may have loaded libraries since before (during a call): they are its code too. */
void addLoadedSince(int slot, const LoadedLibraries& before);
/** Before the library is unloaded; its code is remembered as unloaded until its slot is taken again. */
void remove(int slot);
/** The name under which the program hosts the plug-in whose library holds addressInLibrary; empty to take
    it back. */
void setHostedName(const void* addressInLibrary, const juce::String& name);

/** Async-signal-safe: the slot of the noted plug-in whose code holds the first of the addresses that lies
    in one (for a stack's return addresses, the innermost plug-in; of code several share, the first of
    those findOwners tells), or -1; only slots with a hosted name when hostedOnly. On a thread of the
    lineage of the plug-in in slot lineage (findCreator), what came during other plug-ins' calls and what
    lies in their folders is not theirs. */
int find(void* const* addresses, int numAddresses, bool hostedOnly = false, int lineage = -1);
/** Async-signal-safe: the hosted plug-ins whose code a crashing stack's addresses run through, at most
    maxOwners of them, into owners; how many. The innermost plug-in code decides; where several plug-ins
    share it, a deeper frame in one's own file tells whose it is, and when nothing does, it is all of
    theirs. On a thread of a plug-in's lineage (findCreator) a library that came during another plug-in's
    call is not that one's. A stack that runs through no code noted as a plug-in's is that of the plug-in
    whose call created the thread, before any plug-in whose folder holds a library it runs. */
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
