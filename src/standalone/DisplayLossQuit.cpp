/*
 * Hands reportLoss to the X error layer as its handler for a lost connection and keeps the save
 * function in a global. reportLoss flags the loss and arms the watchdog. On the message thread it
 * then saves and exits at once; on any other thread it posts that to the message thread and sleeps
 * for good.
 */
#include "standalone/DisplayLossQuit.h"

#include "platform/XErrorHandler.h"
#include "standalone/QuitWatchdog.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <unistd.h>

namespace
{
std::function<int()> saveWithoutDisplay; // used on the message thread only
std::atomic<bool> lost{false};

[[noreturn]] void saveAndEnd()
{
    // _exit ends the process without running static destructors or atexit handlers; with no save
    // function set, the status is 0.
    _exit(saveWithoutDisplay ? saveWithoutDisplay() : 0);
}

void reportLoss()
{
    lost = true;
    QuitWatchdog::arm(QuitWatchdog::Request::displayLost);
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (messages != nullptr && messages->isThisTheMessageThread())
        saveAndEnd();
    juce::MessageManager::callAsync(saveAndEnd);
    // pause returns after each signal handler runs, so the loop keeps this thread from ever
    // returning.
    for (;;)
        pause(); // the message thread or the watchdog ends the process
}
} // namespace

DisplayLossQuit::DisplayLossQuit(std::function<int()> save)
{
    saveWithoutDisplay = std::move(save);
    setXConnectionLossHandler(reportLoss);
}

DisplayLossQuit::~DisplayLossQuit()
{
    setXConnectionLossHandler(nullptr);
    saveWithoutDisplay = nullptr;
}

bool DisplayLossQuit::hasHappened()
{
    return lost.load();
}
