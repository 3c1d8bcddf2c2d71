#include "plugin/LossReportChain.h"

#include <algorithm>

namespace
{
// How deep the reports of a loss on this thread have come back to this library's: reports that hand on end
// on the thread that met the loss, nested in one another.
thread_local int nesting = 0;
} // namespace

void LossReportChain::found(XIOErrorHandler report)
{
    const int n = count.load();
    if (report == nullptr || (n > 0 && reports[(size_t)n - 1].load() == report))
        return;
    // A chain full of reports found one over another keeps the newest on top.
    reports[(size_t)std::min(n, capacity - 1)] = report;
    count = std::min(n + 1, capacity);
}

XIOErrorHandler LossReportChain::newest() const
{
    const int n = count.load();
    return n > 0 ? reports[(size_t)n - 1].load() : nullptr;
}

void LossReportChain::putBack()
{
    if (count.load() > 1)
        --count;
}

int LossReportChain::handOn(Display* display) const
{
    const int n = count.load();
    // Once more to the oldest past its turn: another copy's report, having come back here, may be the way
    // down to the host's own.
    if (nesting > n || n == 0)
        return 0;
    const auto report = reports[(size_t)std::max(n - 1 - nesting, 0)].load();
    ++nesting;
    const int result = report(display);
    --nesting;
    return result;
}
