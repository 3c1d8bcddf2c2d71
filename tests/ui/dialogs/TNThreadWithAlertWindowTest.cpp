/*
 * Checks the progress window that runs beside a worker thread. It opens on the owner's window
 * content when the thread starts, shows the status text the worker sets and widens to fit it, and
 * closes once the thread ends or its button is pressed. The listener hears the index of the
 * pressed button, then -1 when the window goes. Stopping the thread is left to the listener or the
 * destructor. WaitingJob runs until it is released or told to exit, while InstantJob returns at
 * once.
 */
#include "ui/dialogs/TNThreadWithAlertWindow.h"
#include "ui/dialogs/WindowFixture.h"

#include <atomic>

namespace
{
using Call = RecordingDialogListener::Call;

// A job that runs until it is released or asked to stop, reporting progress as it goes.
class WaitingJob : public TNThreadWithAlertWindow
{
public:
    explicit WaitingJob(juce::Component* owner)
        : TNThreadWithAlertWindow(owner, "Scanning", "Starting", "Cancel")
    {
    }
    // Stops the thread here, before statusTextLock and nextStatus are destroyed, since run() keeps
    // using them until it returns.
    ~WaitingJob() override { stopWorker(); }

    void run() override
    {
        // Polls every 2 ms. Both flags are atomics because the test writes or reads them on the
        // message thread while run() uses them on the worker.
        while (!threadShouldExit() && !released)
        {
            {
                // The lock pairs with the one in report(), so the worker never reads nextStatus
                // while the test is writing it.
                const juce::ScopedLock lock(statusTextLock);
                if (nextStatus.isNotEmpty())
                    setStatusMessage(nextStatus);
            }
            juce::Thread::sleep(2);
        }
        finished = true;
    }

    void report(const juce::String& text)
    {
        const juce::ScopedLock lock(statusTextLock);
        nextStatus = text;
    }

    // Counts each call, so a test can tell that the status hook is reached.
    void updateStatus() override { ++ticks; }

    std::atomic<bool> released{false}, finished{false};
    int ticks = 0;

private:
    juce::CriticalSection statusTextLock;
    juce::String nextStatus;
};

class InstantJob : public TNThreadWithAlertWindow
{
public:
    explicit InstantJob(juce::Component* owner) : TNThreadWithAlertWindow(owner, "Adding", "Adding", "Cancel")
    {
    }
    ~InstantJob() override { stopWorker(); }
    // Returns at once, so the thread has already ended by the window's first tick.
    void run() override {}
};
} // namespace

class TNThreadWithAlertWindowTest : public WindowTest
{
protected:
    // Each call adds a fresh 100 x 100 panel to the content. The window is expected on the
    // content, not on this panel.
    juce::Component& owner() { return addPanel({0, 0, 100, 100}); }
};

TEST_F(TNThreadWithAlertWindowTest, JobThatEndsAtOnceRemovesTheWindowAtTheFirstTick)
{
    RecordingDialogListener listener;
    InstantJob job(&owner());
    job.runThread(&listener, 9);
    ASSERT_NE(job.getAlertWindow(), nullptr);
    // The window is placed on the content, the owner's parent, not on the owner itself.
    EXPECT_EQ(job.getAlertWindow()->getComponent()->getParentComponent(), content.get());
    ASSERT_TRUE(pumpUntil([&] { return job.getAlertWindow() == nullptr; }, 5000));
    EXPECT_EQ(listener.calls, (std::vector<Call>{{9, -1}})) << "the end of the job is heard as -1";
}

TEST_F(TNThreadWithAlertWindowTest, ProgressTextReachesTheWindowAndGrowsIt)
{
    RecordingDialogListener listener;
    WaitingJob job(&owner());
    job.runThread(&listener, 2);
    auto* dialog = dynamic_cast<TNAlertWindowImplementation*>(job.getAlertWindow());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getAlert()->getMessage(), "Starting");
    const int width = dialog->getBox()->getWidth();

    const juce::String longText = "Checking /usr/lib/vst/some-plug-in-with-a-long-name.so (3 of 17)";
    job.report(longText);
    ASSERT_TRUE(pumpUntil([&] { return dialog->getAlert()->getMessage() == longText; }, 5000));
    // The longer text makes the box wider than it was for the starting message.
    EXPECT_GT(dialog->getBox()->getWidth(), width);
    EXPECT_GT(job.ticks, 0) << "every tick asks the subclass for its status";

    job.released = true;
    ASSERT_TRUE(pumpUntil([&] { return job.getAlertWindow() == nullptr; }, 5000));
    EXPECT_EQ(listener.calls, (std::vector<Call>{{2, -1}}));
}

TEST_F(TNThreadWithAlertWindowTest, SameStatusTextTwiceChangesNothing)
{
    WaitingJob job(&owner());
    job.setStatusMessage("Scanning");
    job.setStatusMessage("Scanning");
    EXPECT_EQ(job.getStatusMessage(), "Scanning");
}

// The window's button is the cancel: its listener asks the job to stop; the job ends by itself.
TEST_F(TNThreadWithAlertWindowTest, CancelButtonClosesTheWindowAndTheListenerStopsTheJob)
{
    RecordingDialogListener listener;
    WaitingJob job(&owner());
    listener.onCall = [&](int button)
    {
        if (button == 0)
            job.signalThreadShouldExit();
    };
    job.runThread(&listener, 4);
    // Gives the thread time to start, so the click below cancels a running job.
    pumpFor(250);
    ASSERT_TRUE(job.isThreadRunning());

    auto* dialog = dynamic_cast<DialogOverlayComponent*>(job.getAlertWindow()->getComponent());
    dialog->getButton(0)->triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return job.getAlertWindow() == nullptr; }, 5000));
    // The listener hears button 0 first and then -1 as the window goes. Its onCall turns the first
    // call into the stop request.
    EXPECT_EQ(listener.calls, (std::vector<Call>{{4, 0}, {4, -1}}));
    ASSERT_TRUE(pumpUntil([&] { return job.finished.load(); }, 5000))
        << "the job saw the request and returned";
    EXPECT_FALSE(job.released) << "it ended because it was asked to";
}

TEST_F(TNThreadWithAlertWindowTest, ClosingTheWindowLeavesTheJobRunning)
{
    RecordingDialogListener listener;
    WaitingJob job(&owner());
    job.runThread(&listener, 4);
    auto* dialog = dynamic_cast<DialogOverlayComponent*>(job.getAlertWindow()->getComponent());
    // There is no onCall here, so nothing asks the thread to stop and only the window closes.
    dialog->getButton(0)->triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return job.getAlertWindow() == nullptr; }, 5000));
    pumpFor(250);
    EXPECT_TRUE(job.isThreadRunning()) << "the listener decides what becomes of the job";
    EXPECT_EQ(listener.calls, (std::vector<Call>{{4, 0}, {4, -1}}));
}

TEST_F(TNThreadWithAlertWindowTest, SecondRunReplacesTheWindowAndKeepsTheJob)
{
    RecordingDialogListener first, second;
    WaitingJob job(&owner());
    job.runThread(&first, 1);
    // The second run closes the first window, so the first listener hears -1 at once, but the
    // thread is not restarted.
    job.runThread(&second, 2);
    EXPECT_EQ(first.calls, (std::vector<Call>{{1, -1}}));
    EXPECT_TRUE(job.isThreadRunning());
    // Only one window remains, because the first one has been removed.
    EXPECT_EQ(content->getNumChildComponents(), 2) << "the panel and one window";
    job.released = true;
    ASSERT_TRUE(pumpUntil([&] { return job.getAlertWindow() == nullptr; }, 5000));
    EXPECT_EQ(second.calls, (std::vector<Call>{{2, -1}}));
}

TEST_F(TNThreadWithAlertWindowTest, DeletingTheObjectStopsTheJobAndClosesTheWindow)
{
    RecordingDialogListener listener;
    auto job = std::make_unique<WaitingJob>(&owner());
    job->runThread(&listener, 6);
    pumpFor(50);
    // Destruction stops the thread and removes the window synchronously, so no pumping is needed
    // before the checks.
    job.reset();
    EXPECT_EQ(listener.calls, (std::vector<Call>{{6, -1}}));
    EXPECT_EQ(content->getNumChildComponents(), 1);
}
