#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <sys/types.h>

// The time a child process has had since this object was made: the time that passed, less what its
// main thread spent waiting for a processor. A limit on it refuses a child that hangs, asleep or busy,
// as soon on a loaded machine as on an idle one, and never a child that only waited for its turn.
// Where the system keeps no scheduler figures every wait counts.
//
// Threading: one thread at a time.
class ChildOwnTime
{
public:
    explicit ChildOwnTime(pid_t child);

    /** Milliseconds the child has had so far. */
    juce::int64 elapsedMs();

private:
    using Clock = std::chrono::steady_clock;
    bool readFigures(); // true when they changed

    const pid_t pid;
    const Clock::time_point started;
    juce::int64 ranNs = 0, waitedNs = 0; // the latest figures read, from the child's start
    juce::int64 waitedBeforeNs = 0;
    bool runnable = false;
    Clock::time_point figuresSince;
};
