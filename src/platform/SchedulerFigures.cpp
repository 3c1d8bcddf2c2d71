#include "platform/SchedulerFigures.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

bool SchedulerFigures::read(pid_t task, SchedulerFigures& figures)
{
    if (task <= 0)
        return false;
    // Any thread's id names its own folder here, though the folder list shows only processes.
    char path[48], text[96] = {};
    std::snprintf(path, sizeof(path), "/proc/%d/schedstat", (int)task);
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    const auto got = ::read(file, text, sizeof(text) - 1);
    close(file);
    long long ran = 0, waited = 0; // the first two of the file's three numbers
    if (got <= 0 || std::sscanf(text, "%lld %lld", &ran, &waited) != 2)
        return false;
    figures = {ran, waited};
    return true;
}
