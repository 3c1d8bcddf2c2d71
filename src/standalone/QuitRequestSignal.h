#pragma once

#include <juce_events/juce_events.h>

#include <csignal>
#include <functional>

// The requests to quit that come as signals on Linux: SIGTERM (a session ends, a service manager stops the
// program), SIGHUP (the terminal it was started from is closed) and SIGINT (Ctrl+C in that terminal, which
// the framework would take as a break that only stops its loop, arming no watchdog). A signal only raises a
// message-thread timer sees it and asks the application to quit, so the program ends the way its close
// button ends it, with its settings saved. The signal also arms the quit watchdog, which ends the program
// should the message thread not get there. The handler stays until the process ends: a signal repeated
// during the save (a desktop that logs out closes the window, then signals) only raises the flag again and
// never ends the program with nothing written, and one that comes after the save leaves the exit status 0.
//
// Threading: construct, destroy and receive onQuitRequested on the message thread; the signal
// handler runs on any thread and only stores to a lock-free flag.
class QuitRequestSignal : private juce::Timer
{
public:
    explicit QuitRequestSignal(std::function<void()> onQuitRequested);
    ~QuitRequestSignal() override;

private:
    void timerCallback() override;

    static constexpr int quitSignals[] = {SIGTERM, SIGHUP, SIGINT};
    std::function<void()> onQuit;
};
