#include "platform/TaskOwnTime.h"

#include <algorithm>

namespace
{
std::int64_t nanoseconds(std::chrono::steady_clock::duration d)
{
    return (std::int64_t)std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
}
} // namespace

TaskOwnTime::TaskOwnTime(pid_t task) : id(task), started(Clock::now()), figuresSince(started)
{
    readFigures();
    waitedBeforeNs = figures.waitedNs;
}

std::int64_t TaskOwnTime::elapsedMs()
{
    const auto now = Clock::now();
    if (readFigures())
        figuresSince = now;
    // The system adds a wait to the figures only once it has ended: a runnable task whose figures
    // stand still is waiting right now, since about when they last moved.
    const auto waitingNow = figures.runnable ? nanoseconds(now - figuresSince) : 0;
    const std::int64_t ownNs = nanoseconds(now - started) - (figures.waitedNs - waitedBeforeNs) - waitingNow;
    return std::max((std::int64_t)0, ownNs) / 1000000;
}

bool TaskOwnTime::readFigures()
{
    // A process's figures are its main thread's. Its other threads' waits do not count: they overlap, and
    // a hung child's spinning threads would excuse it.
    SchedulerFigures read;
    if (!SchedulerFigures::read(id, read))
    {
        // No wait is known to go on without figures (a process out of files reads none): the time counts.
        figures.runnable = false;
        return false;
    }
    const bool changed = read.ranNs != figures.ranNs || read.waitedNs != figures.waitedNs;
    figures = read;
    return changed;
}
