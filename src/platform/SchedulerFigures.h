#pragma once

#include <sys/types.h>

// What the kernel's scheduler statistics say of one task (a thread, or a process by its main thread): the
// time it has run on a processor and the time it has waited on a run queue for one, since it started, and
// whether it is ready to run. The time a task needs of its own is the time that passed less its waits: on a
// loaded machine the waits grow as long as the load likes, the rest does not. A wait is added to the
// figures only once it has ended.
//
// Threading: any thread; a read allocates nothing and takes no lock (opens, reads and closes).
struct SchedulerFigures
{
    long long ranNs = 0;
    long long waitedNs = 0;
    bool runnable = false; // running or waiting for a processor, as opposed to asleep or blocked

    /** Reads the figures of task, a process id or the id of any thread; false when they cannot be read
        (the task has gone, the process is out of files, or the kernel keeps none). */
    static bool read(pid_t task, SchedulerFigures& figures);
};
