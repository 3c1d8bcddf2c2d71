#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <thread>

// The window manager's close of the main window comes as a client message on the display connection,
// which only the message thread reads. While that thread stands still (a hosted plug-in or its editor
// holds it), the close waits there unread and the program seems deaf to it. The watcher's own thread
// looks for that message on the connection, only once the quit watchdog's heartbeat has stood still for
// a while, and takes it as the quit the user asked for: it arms the watchdog, which saves and ends the
// program, and posts the quit, which the message thread runs should it come back first. A display that
// went away meanwhile is a quit too: the watcher arms the watchdog for it, as nothing else meets the loss
// while the message thread is held.
//
// Threading: construct and destroy on the message thread; the looking runs on the watcher's thread,
// under the display's own lock (the framework turns Xlib's thread support on).
class MainWindowCloseWatcher
{
public:
    explicit MainWindowCloseWatcher(juce::Component& window);
    ~MainWindowCloseWatcher();

private:
    void watch();

    void* display = nullptr;
    unsigned long window = 0, protocolsAtom = 0, deleteAtom = 0;
    std::atomic<bool> stopping{false};
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE(MainWindowCloseWatcher)
};
