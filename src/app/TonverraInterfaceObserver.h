#pragma once

#include <juce_core/juce_core.h>

// Receives the controller's project switches, platform notices and engine messages. Every
// operation does nothing by default.
//
// Threading: message() runs on the thread that produced the engine message (any thread);
// everything else on the message thread. Implementations must not wait for the message thread
// in message().
class TonverraInterfaceObserver
{
public:
    virtual ~TonverraInterfaceObserver() = default;

    virtual void projectLoaded() {}
    virtual void projectChangeRequested(const juce::String& projectName) {}
    virtual void platformNotice1() {}
    virtual void platformNotice2() {}
    virtual void message(int level, const juce::String& text) {}
};
