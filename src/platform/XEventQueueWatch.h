#pragma once

#include <juce_events/juce_events.h>

// Replies read on the framework's X connection, by this program's code or the framework's own, read ahead the
// events that came before them: those wait in Xlib's queue, and the framework looks for events only when its
// connection brings something new, so a window's close, a click or a key could wait there until something
// else comes, for good on a quiet display. A look at the queue every few milliseconds hands what waits to
// the framework.
//
// Threading: made, run and ended on the message thread.
class XEventQueueWatch : private juce::Timer
{
public:
    XEventQueueWatch();
    ~XEventQueueWatch() override;

    XEventQueueWatch(const XEventQueueWatch&) = delete;
    XEventQueueWatch& operator=(const XEventQueueWatch&) = delete;

private:
    void timerCallback() override;
};
