/*
 * requestListing and stop drive run's loop through one event. Each signal lets one pass of the
 * loop rebuild found from the provider's names, mark it complete and tell the observer. stop
 * clears keepRunning before signalling, so the woken loop leaves instead of listing again.
 */
#include "app/midiout/FindMIDIDevicesThread.h"

#include "core/SignalStack.h"

FindMIDIDevicesThread::FindMIDIDevicesThread(MidiOutputDeviceProvider& provider)
    : juce::Thread("FindMIDIDevicesThread"), provider(provider)
{
}

FindMIDIDevicesThread::~FindMIDIDevicesThread()
{
    stop();
}

void FindMIDIDevicesThread::requestListing()
{
    listingComplete = false;
    // Signalled before the thread starts, so a new thread's first wait returns at once.
    wakeUp.signal();
    if (!isThreadRunning())
    {
        keepRunning = true;
        startThread();
    }
}

void FindMIDIDevicesThread::stop()
{
    keepRunning = false;
    signalThreadShouldExit();
    wakeUp.signal();
    waitForThreadToExit(-1);
}

void FindMIDIDevicesThread::run()
{
    SignalStack::prepareAndUseOnThisThread();
    while (keepRunning)
    {
        wakeUp.wait(-1);
        if (!keepRunning)
            break;

        found.clear();
        const auto names = provider.getDeviceNames();
        for (int i = 0; i < names.size(); ++i)
        {
            const auto lower = names[i].toLowerCase();
            if (lower.contains("microsoft") || lower == "<error>")
                continue;
            found.push_back({names[i], i});
        }

        listingComplete = true;
        if (observer != nullptr)
            observer->deviceSearchFinished();
    }
}
