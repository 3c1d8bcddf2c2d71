#pragma once

#include "core/LibraryCode.h"

#include <vector>

// The libraries loaded into the process at one moment, so that the code of those loaded later (by a plug-in
// as it loads or while it runs a call) can be told apart from what was there before.
//
// Threading: any thread but a signal handler or an audio thread: the loader's list is read under its lock.
class LoadedLibraries
{
public:
    static LoadedLibraries now();

    /** How many times the loader has loaded a library so far: cheap, to tell whether a snapshot is stale. */
    static unsigned long long loadsSoFar();

    /** The code of each library loaded now that this snapshot did not hold. */
    std::vector<LibraryCode> codeLoadedSince() const;

private:
    std::vector<const void*> objects; // each loaded object's program headers, unique while it is loaded
    unsigned long long loads = 0;
};
