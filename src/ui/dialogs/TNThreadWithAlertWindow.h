#pragma once

#include "ui/dialogs/TNAlertWindow.h"

#include <memory>

// Runs a long job on a worker thread while an alert window shows its progress text over the main
// window, and tells a DialogListener when the job has ended (the window's dialog reports -1 as it is
// deleted).
//
// Subclasses supply run() and, optionally, updateStatus(). Every subclass must call stopWorker() in its
// own destructor: by the time this base's destructor runs, the subclass's part of the object is gone,
// and a job still running would use it. A job observes threadShouldExit() and returns; nothing here ends
// a thread by force, so a job that can block (a child process) must make its blocking call return when
// asked to stop.
//
// Threading: run() and setStatusMessage() on the worker; everything else, including the destructor, on
// the message thread. The status text is written under statusLock by the worker and read under it by the
// timer.
class TNThreadWithAlertWindow : public juce::Thread, private juce::Timer, private juce::ComponentListener
{
public:
    TNThreadWithAlertWindow(juce::Component* owner, const juce::String& title, const juce::String& message,
                            const juce::String& buttonText);
    ~TNThreadWithAlertWindow() override;

    /** Shows the window (replacing one made by an earlier call), starts the job at normal priority (the
        middle one, 5 of 0 to 10 in the framework's older scale) unless it runs already, and starts the 100 ms
       timer. */
    void runThread(DialogListener* listener, int dialogId);

    /** Callable from the worker. */
    void setStatusMessage(const juce::String& text);
    juce::String getStatusMessage() const;

    TNAlertWindow* getAlertWindow() const { return alertWindow.get(); }

    /** Asks the job to stop and waits for it; idempotent. Subclass destructors call it first. */
    void stopWorker();

    static constexpr int tickMilliseconds = 100;

protected:
    /** Called on every timer tick while the window exists; subclasses compose progress text here. */
    virtual void updateStatus() {}

    juce::Component* const owner;
    const juce::String title, firstMessage, buttonText;
    // Set by a subclass whose texts change length (a file name each): they are shown on one line of this
    // width, so that the window does not change its size with them. 0: texts wrap.
    int oneLineMessageWidth = 0;

private:
    void timerCallback() override;
    void componentBeingDeleted(juce::Component& component) override;
    void dropWindow();

    juce::String statusMessage;
    mutable juce::CriticalSection statusLock;
    std::unique_ptr<TNAlertWindow> alertWindow;
};
