#pragma once

#include <juce_core/juce_core.h>

// Removes a folder once the process that made it has ended, however it ended: a process of its own
// (forked here, while the caller still runs one thread only, also in the program, whose fork fails) waits
// for the end of the caller's side of a pipe, which the kernel closes at any end, a crash or a kill
// included, and then removes the folder with everything in it. A caller that removed the folder itself
// says so first, so that the watcher never removes a folder of the same name made since.
//
// Threading: made on the process's only thread; done() on any one thread.
class FolderRemovedAtEnd
{
public:
    explicit FolderRemovedAtEnd(const juce::File& folder);
    ~FolderRemovedAtEnd();

    /** The caller removed the folder: the watcher ends without touching it. */
    void done();

private:
    int toWatcher = -1;

    JUCE_DECLARE_NON_COPYABLE(FolderRemovedAtEnd)
};
