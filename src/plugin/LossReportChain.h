#pragma once

#include <X11/Xlib.h>

#include <array>
#include <atomic>

// The reports of a lost X connection that lie below the plug-in's own. Xlib keeps one report for the whole
// process; whoever sets one gets the one it replaces and may hand on to it. Each report found in place as
// ours is set goes on top of the chain: the host's own first, then any set over ours since (a host's or a
// toolkit's that may hand on to ours), or another copy of this library's (loaded from another path, with
// a chain of its own, whose report hands on to ours). Handing on may so come back to ours for the same
// loss: ours hands on to the newest at its first entry on a thread and to the next older one at each entry
// nested in that one, as each report would have handed on without ours; once past the oldest it hands on
// no more, so that reports that hand on to each other end.
//
// Threading: found and putBack on the message thread (the library's report lives as long as the library);
// handOn on any thread that met a lost connection.
class LossReportChain
{
public:
    /** A report found in place of ours as ours was set: a new top, unless it is the top already. */
    void found(XIOErrorHandler report);
    /** The newest report below ours: the one to put back in place of ours. */
    XIOErrorHandler newest() const;
    /** The newest is back in place of ours, so below it no more; the oldest stays, for a thread that found
        ours before it went. */
    void putBack();
    /** Hands the loss of a connection that is not ours on to the report below, as above; 0 where it hands
        on no more. */
    int handOn(Display* display) const;

private:
    static constexpr int capacity = 32;
    std::array<std::atomic<XIOErrorHandler>, capacity> reports{};
    std::atomic<int> count{0};
};
