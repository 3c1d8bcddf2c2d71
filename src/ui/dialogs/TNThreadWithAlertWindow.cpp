#include "ui/dialogs/TNThreadWithAlertWindow.h"

#include "ui/dialogs/Dialogs.h"

TNThreadWithAlertWindow::TNThreadWithAlertWindow(juce::Component* ownerComponent,
                                                 const juce::String& windowTitle, const juce::String& message,
                                                 const juce::String& button)
    : juce::Thread("TNThreadWithProgressWindow"), owner(ownerComponent), title(windowTitle),
      firstMessage(message), buttonText(button), statusMessage(message)
{
}

TNThreadWithAlertWindow::~TNThreadWithAlertWindow()
{
    // A subclass that forgot stopWorker() would leave its job running over a destroyed object.
    jassert(!isThreadRunning());
    stopWorker();
    stopTimer();
    dropWindow();
}

void TNThreadWithAlertWindow::stopWorker()
{
    signalThreadShouldExit();
    // Waits for the job to return, however long it takes: ending a thread by force would leave its
    // locks held and its objects half-changed.
    waitForThreadToExit(-1);
}

void TNThreadWithAlertWindow::runThread(DialogListener* listener, int dialogId)
{
    dropWindow();
    alertWindow = createAlertWindow(listener, dialogId, title, firstMessage, owner, buttonText);
    if (oneLineMessageWidth > 0)
        alertWindow->keepMessageOnOneLine(oneLineMessageWidth);
    alertWindow->getComponent()->addComponentListener(this);

    if (isThreadRunning())
        setPriority(juce::Thread::Priority::normal);
    else
        startThread(juce::Thread::Priority::normal);
    startTimer(tickMilliseconds);
}

void TNThreadWithAlertWindow::setStatusMessage(const juce::String& text)
{
    // Only the worker writes the text, so reading it here without the lock is safe.
    if (text == statusMessage)
        return;
    const juce::ScopedLock lock(statusLock);
    statusMessage = text;
}

juce::String TNThreadWithAlertWindow::getStatusMessage() const
{
    const juce::ScopedLock lock(statusLock);
    return statusMessage;
}

void TNThreadWithAlertWindow::timerCallback()
{
    if (alertWindow == nullptr)
        return;
    updateStatus();
    if (alertWindow == nullptr)
        return;
    if (!isThreadRunning())
    {
        dropWindow();
        stopTimer();
        return;
    }
    const juce::ScopedLock lock(statusLock);
    alertWindow->setMessage(statusMessage);
}

void TNThreadWithAlertWindow::componentBeingDeleted(juce::Component& component)
{
    if (alertWindow != nullptr && &component == alertWindow->getComponent())
    {
        // The dialog deletes itself (its button was pressed): forget it without deleting it again.
        component.removeComponentListener(this);
        alertWindow.release();
        stopTimer();
    }
}

void TNThreadWithAlertWindow::dropWindow()
{
    if (alertWindow == nullptr)
        return;
    alertWindow->getComponent()->removeComponentListener(this);
    alertWindow.reset();
}
