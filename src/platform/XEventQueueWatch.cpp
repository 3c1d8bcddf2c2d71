// The framework's X11 connection and its event loop's own hand-over must be reachable here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/XEventQueueWatch.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A private header of the framework, not part of its public interface: LinuxEventLoopInternal is marked
// @internal there, kept for plug-ins that host other plug-ins. A framework update may move, rename or drop
// it, or change what invokeEventLoopCallbackForFd does for a descriptor (today: the run loop's callback for
// it, here the X connection's reader, once). The build then fails here, or the watch hands nothing over and a
// click or key read ahead waits in Xlib's queue again: tests/platform/XEventQueueWatchTest.cpp shows which.
#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace
{
constexpr int lookIntervalMs = 50;
}

XEventQueueWatch::XEventQueueWatch()
{
    startTimer(lookIntervalMs);
}

XEventQueueWatch::~XEventQueueWatch()
{
    stopTimer();
}

void XEventQueueWatch::timerCallback()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return;
    int waiting = 0;
    {
        // Only what Xlib holds already: no request goes to the server.
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        waiting = XEventsQueued(display, QueuedAlready);
    }
    // The framework's own reader of the connection, as its loop runs it when the connection has news.
    if (waiting > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(ConnectionNumber(display));
}
