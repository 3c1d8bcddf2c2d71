#pragma once

#include <sys/types.h>

// The end of a child that leads a process group of its own: reaped as soon as it has ended, after whatever
// is left of its group has been ended while its process id cannot yet be reused. A child handed over once
// it was sent its end is reaped on a thread of this process's, so that no caller waits on one the kernel
// holds (stuck reading a file system that does not answer, which takes even SIGKILL only once that
// answers); none is left a zombie once it can end. The thread stops when this library is unloaded or the
// process ends, leaving to the process's parent (or the host) a child that has not ended by then.
//
// Threading: any thread; the children handed over are reaped on the reaper's own thread.
class ChildReaper
{
public:
    /** Whether the child has ended: then it is reaped (status as waitpid gives it) after the rest of its
        group is ended. One that is not this process's child (reaped elsewhere) counts as ended, status
        untouched. Never waits. */
    static bool reapIfEnded(pid_t leader, int& status);
    /** Reaps the child, which was sent its end, once it has ended, never on the calling thread. */
    static void reapWhenEnded(pid_t leader);
};
