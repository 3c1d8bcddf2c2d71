// The framework's X11 connection and its event loop's own hand-over must be reachable here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/XEventQueueWatch.h"

#include <juce_gui_basics/juce_gui_basics.h>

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
