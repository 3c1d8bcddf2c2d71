#include "ProgramHome.h"

#include "standalone/MainWindowCloseWatcher.h"
#include "standalone/QuitWatchdog.h"
#include "support/WorkerSignalStacks.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <unistd.h>

namespace
{
std::atomic<long> takenBeforeTheSave{0};

// Waits up to ten seconds for a stack to be taken since before.
bool takenSince(long before)
{
    for (int i = 0; i < 1000 && SignalStack::timesTaken() == before; ++i)
        usleep(10000);
    return SignalStack::timesTaken() > before;
}

// Runs in the child (the watchdog is the process's): the watchdog starts its thread; armed, with the
// message thread standing still, it starts its saver, whose verdict ends the process: 0 when both took a
// stack, 1 when the watchdog's thread took none, 2 when the saver's took none.
void startTheWatchdogAndItsSaver()
{
    const long before = SignalStack::timesTaken();
    QuitWatchdog::start(100);
    if (!takenSince(before))
        std::_Exit(1);
    takenBeforeTheSave = SignalStack::timesTaken();
    QuitWatchdog::setSaver(
        []() -> int { std::_Exit(SignalStack::timesTaken() > takenBeforeTheSave ? 0 : 2); }, {});
    QuitWatchdog::arm();
    for (;;)
        pause();
}
} // namespace

// The standalone program's own workers; the others are started in the app's and the interface's tests.
TEST(WorkerSignalStacksDeathTest, TheQuitWatchdogsThreadsTakeOneAsTheyStart)
{
    if (threadsStartWithASignalStack())
        GTEST_SKIP() << "every thread has a signal stack of its own here";
    EXPECT_EXIT(startTheWatchdogAndItsSaver(), testing::ExitedWithCode(0), "");
}

TEST(WorkerSignalStacksDisplay, TheMainWindowsCloseWatcherTakesOneAsItStarts)
{
    if (threadsStartWithASignalStack())
        GTEST_SKIP() << "every thread has a signal stack of its own here";
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    juce::ScopedJuceInitialiser_GUI framework;
    juce::Component window;
    window.setSize(200, 100);
    window.addToDesktop(0);
    expectEachWorkerTakesASignalStack({{"the main window's close watcher", [&](const auto& check)
                                        {
                                            MainWindowCloseWatcher watcher(window);
                                            check();
                                        }}});
}
