#include "standalone/QuitRequestSignal.h"

#include "standalone/QuitWatchdog.h"

#include <atomic>

namespace
{
std::atomic<bool> quitRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

void requestQuit(int)
{
    quitRequested.store(true);
    // The timer that reads the flag runs on the message thread, which a hosted plug-in may be holding.
    QuitWatchdog::arm();
}
} // namespace

QuitRequestSignal::QuitRequestSignal(std::function<void()> onQuitRequested)
    : onQuit(std::move(onQuitRequested))
{
    quitRequested.store(false);
    struct sigaction action = {};
    action.sa_handler = requestQuit;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART; // a repeat during the save must not fail its writes with EINTR
    for (const auto number : quitSignals)
        sigaction(number, &action, nullptr);
    startTimer(100);
}

QuitRequestSignal::~QuitRequestSignal()
{
    // The handler stays: it touches only this file's flag and the watchdog, which outlive the object, and
    // a default action put back here would let a signal that comes while the framework tears down end a
    // program whose save is over by that signal.
    stopTimer();
}

void QuitRequestSignal::timerCallback()
{
    if (quitRequested.exchange(false) && onQuit)
        onQuit();
}
