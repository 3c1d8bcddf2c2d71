#include "core/ThreadLineage.h"

#include <atomic>
#include <sys/prctl.h>

namespace
{
long slackNow()
{
    return ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
}

// The slack the process started with, read as the program loads on its first thread: every thread that
// carries no mark has it.
const long startingSlack = slackNow();
std::atomic<int> lastMark{0};
} // namespace

ThreadLineage::Scope::Scope(int mark)
{
    const long now = slackNow();
    // A real-time thread's slack is the kernel's to set; a thread that set its own is left with it.
    if (mark <= 0 || mark > maxMark || startingSlack <= 0 || now <= 0 ||
        (now != startingSlack && current() == 0))
        return;
    if (::prctl(PR_SET_TIMERSLACK, (unsigned long)(startingSlack + mark), 0, 0, 0) == 0)
        previous = now;
}

ThreadLineage::Scope::~Scope()
{
    if (previous > 0)
        ::prctl(PR_SET_TIMERSLACK, (unsigned long)previous, 0, 0, 0);
}

int ThreadLineage::current()
{
    const long mark = slackNow() - startingSlack;
    return startingSlack > 0 && mark >= 1 && mark <= maxMark ? (int)mark : 0;
}

int ThreadLineage::next()
{
    int mark = lastMark.load();
    while (!lastMark.compare_exchange_weak(mark, mark % maxMark + 1))
    {
    }
    return mark % maxMark + 1;
}
