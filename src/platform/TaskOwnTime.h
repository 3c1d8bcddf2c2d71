#pragma once

#include "platform/SchedulerFigures.h"

#include <chrono>
#include <cstdint>
#include <sys/types.h>

// The time a task (a child process by its main thread, or a thread) has had since this object was made:
// the time that passed, less what the task spent waiting for a processor. A limit on it ends a task that
// hangs, asleep or busy, as soon on a loaded machine as on an idle one, and never one that only waited for
// its turn. Where the system keeps no scheduler figures every wait counts.
//
// Threading: one thread at a time; allocates nothing and takes no lock.
class TaskOwnTime
{
public:
    explicit TaskOwnTime(pid_t task);

    /** Milliseconds the task has had so far. */
    std::int64_t elapsedMs();

private:
    using Clock = std::chrono::steady_clock;
    bool readFigures(); // true when they changed

    const pid_t id;
    const Clock::time_point started;
    SchedulerFigures figures; // the latest read, from the task's start
    std::int64_t waitedBeforeNs = 0;
    Clock::time_point figuresSince;
};
