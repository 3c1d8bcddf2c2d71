#include "platform/SchedulerFigures.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// Reads the start of /proc/<task>/<name> into text; false when nothing could be read.
template <size_t size> bool readStart(pid_t task, const char* name, char (&text)[size])
{
    // Any thread's id names its own folder here, though the folder list shows only processes.
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/%d/%s", (int)task, name);
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    const auto got = ::read(file, text, size - 1);
    close(file);
    text[got > 0 ? got : 0] = 0;
    return got > 0;
}
} // namespace

bool SchedulerFigures::read(pid_t task, SchedulerFigures& figures)
{
    if (task <= 0)
        return false;
    char schedstat[96], stat[512];
    long long ran = 0, waited = 0; // the first two of the file's three numbers
    if (!readStart(task, "schedstat", schedstat) || std::sscanf(schedstat, "%lld %lld", &ran, &waited) != 2 ||
        !readStart(task, "stat", stat))
        return false;
    // "pid (name) state ...": the name may hold anything, so the state follows the last bracket.
    const char* bracket = std::strrchr(stat, ')');
    figures.ranNs = ran;
    figures.waitedNs = waited;
    figures.runnable = bracket != nullptr && bracket[1] == ' ' && bracket[2] == 'R';
    return true;
}
