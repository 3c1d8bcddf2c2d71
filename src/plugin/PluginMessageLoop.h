#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// The framework's message loop inside a host. A host runs a plug-in's messages when it sends
// effEditIdle, and most hosts send it only while the editor is open: with the editor closed,
// posted work (a host change that arrived on the processing thread, a timer, the end of a
// background job) would wait for the next time the editor opens. So a thread of the plug-in's own
// runs the messages as well, whether the host sends idle or not.
//
// The framework's display connection opens only for an editor (FrameworkDisplay); the loop closes it
// should the display go away, the open editors first, and the sound goes on.
//
// While an editor is open the host sends idle, and its idle alone runs the framework's messages:
// window events and timers then run on the host's user-interface thread, where the host expects
// what the editor makes it do. The own thread still runs the tasks (host changes waiting in a
// mailbox), which call nothing of the host's.
//
// All message-thread work holds the loop's lock, and the thread that holds it is the framework's
// message thread while it does: the own thread while it runs messages, the host's idle, and the
// host's calls that need the message thread (making and deleting instances, the editor, the
// state), each on the thread the host makes it on, one at a time. When such a call ends, the own
// thread takes the message thread back before the call returns, so no other thread is left taking
// itself for the message thread.
//
// Threading: enter and leave on the host's user-interface thread (making the first and deleting the
// last instance); Scope on any thread but a processing thread; wake from any thread, a processing
// thread included (no lock, no allocation).
class PluginMessageLoop
{
public:
    /** The first instance starts the framework and the own thread; the last one stops both. */
    static void enter();
    static void leave();

    /** Holds the loop's lock and makes the calling thread the message thread while it lives. */
    class Scope
    {
    public:
        Scope();
        ~Scope();

    private:
        JUCE_DECLARE_NON_COPYABLE(Scope)
    };

    /** Whether the calling thread is inside a Scope: it must not call the host, whose own locks may be
        waiting for this one. */
    static bool holdsLock();
    /** Whether the calling thread is the loop's own. */
    static bool onOwnThread();

    /** Runs the posted messages that are waiting, then every task. Inside a Scope. */
    static void runPending();

    /** Whether the framework's display connection is open for an editor, opening it first when it is
        not (src/plugin/FrameworkDisplay.h); one found lost meanwhile is closed first. Inside a Scope. */
    static bool openDisplay();

    /** An editor has opened or closed; while one is open the own thread leaves the messages to the
        host's idle. Should the display go away, closeOnLoss closes the editor, on the message thread,
        and tells editorClosed. Inside a Scope. */
    static void editorOpened(const void* editor, std::function<void()> closeOnLoss);
    static void editorClosed(const void* editor);

    /** A task runs on every pass of the loop, on the message thread; owner names it for removal.
        Inside a Scope. */
    static void addTask(const void* owner, std::function<void()> task);
    static void removeTask(const void* owner);

    /** Has the own thread make a pass at once rather than at its next look. */
    static void wake();
};
