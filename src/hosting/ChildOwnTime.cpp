#include "hosting/ChildOwnTime.h"

#include "platform/SchedulerFigures.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
juce::int64 nanoseconds(std::chrono::steady_clock::duration d)
{
    return (juce::int64)std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
}
} // namespace

ChildOwnTime::ChildOwnTime(pid_t child) : pid(child), started(Clock::now()), figuresSince(started)
{
    readFigures();
    waitedBeforeNs = waitedNs;
}

juce::int64 ChildOwnTime::elapsedMs()
{
    const auto now = Clock::now();
    if (readFigures())
        figuresSince = now;
    // The system adds a wait to the figures only once it has ended: a runnable child whose figures
    // stand still is waiting right now, since about when they last moved.
    const auto waitingNow = runnable ? nanoseconds(now - figuresSince) : 0;
    const auto ownNs = nanoseconds(now - started) - (waitedNs - waitedBeforeNs) - waitingNow;
    return juce::jmax((juce::int64)0, ownNs) / 1000000;
}

bool ChildOwnTime::readFigures()
{
    // The main thread's time on a processor and time waiting on a run queue. Its other threads' waits
    // do not count: they overlap, and a hung child's spinning threads would excuse it.
    SchedulerFigures figures;
    if (!SchedulerFigures::read(pid, figures))
        return false;

    // "pid (name) state ...": the name may hold anything, so the state follows the last bracket.
    char stat[512] = {};
    if (FILE* statFile = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r"))
    {
        stat[std::fread(stat, 1, sizeof(stat) - 1, statFile)] = 0;
        std::fclose(statFile);
    }
    const char* bracket = std::strrchr(stat, ')');
    runnable = bracket != nullptr && bracket[1] == ' ' && bracket[2] == 'R';

    const bool changed = figures.ranNs != ranNs || figures.waitedNs != waitedNs;
    ranNs = figures.ranNs;
    waitedNs = figures.waitedNs;
    return changed;
}
