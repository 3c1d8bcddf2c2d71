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
    for (size_t i = 0; i < std::size(quitSignals); ++i)
        sigaction(quitSignals[i], &action, &previousActions[i]);
    startTimer(100);
}

QuitRequestSignal::~QuitRequestSignal()
{
    stopTimer();
    for (size_t i = 0; i < std::size(quitSignals); ++i)
        sigaction(quitSignals[i], &previousActions[i], nullptr);
}

void QuitRequestSignal::timerCallback()
{
    if (quitRequested.exchange(false) && onQuit)
        onQuit();
}
