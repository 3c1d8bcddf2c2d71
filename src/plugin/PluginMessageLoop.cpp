#include "plugin/PluginMessageLoop.h"

#include "app/CrashHandler.h"
#include "app/update/TextDownload.h"
#include "core/SignalStack.h"
#include "plugin/FrameworkDisplay.h"
#include "plugin/OwnLibrary.h"
#include "plugin/ProcessExitGate.h"

#include <semaphore.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace juce
{
// The framework's own step of its Linux message loop: run what is waiting, or answer false.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// Messages run per pass, so that a host call waiting for the lock gets in between.
constexpr int maxMessagesPerPass = 100;
// How often the own thread looks for posted messages when nothing wakes it.
constexpr long lookIntervalNs = 10 * 1000 * 1000;
// How long a host call waits for the own thread to take the message thread back; a host that keeps
// the own thread busy beyond this gets its call back regardless, and the next pass takes it back.
constexpr auto handBackWait = std::chrono::milliseconds(50);
// Names a pause in milliseconds that the own thread takes after each pass: tests slow the loop with it
// to show what must not depend on its pace.
constexpr const char* pauseVariable = "TONVERRA_LOOP_PAUSE_MS";

struct LoopState
{
    LoopState() { sem_init(&wakeUp, 0, 0); }
    ~LoopState() { sem_destroy(&wakeUp); }

    juce::CriticalSection lock;
    std::vector<std::pair<const void*, std::function<void()>>> tasks; // under lock
    // Each open editor, with what closes it should the display go away.
    std::vector<std::pair<const void*, std::function<void()>>> openEditors; // under lock

    int instances = 0; // user-interface thread only
    std::thread ownThread;
    std::atomic<juce::Thread::ThreadID> ownThreadId{nullptr};
    std::atomic<bool> stopping{false};
    std::chrono::milliseconds pause{0}; // written before the own thread starts
    sem_t wakeUp;

    std::mutex handBackMutex;
    std::condition_variable handedBack;
    juce::uint64 passes = 0; // under handBackMutex
};

LoopState state;
thread_local int scopeDepth = 0;

void becomeMessageThread()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

void waitForWakeUp()
{
    timespec until{};
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_nsec += lookIntervalNs;
    if (until.tv_nsec >= 1000000000L)
    {
        until.tv_nsec -= 1000000000L;
        ++until.tv_sec;
    }
    sem_timedwait(&state.wakeUp, &until);
    while (sem_trywait(&state.wakeUp) == 0)
    {
    }
}

void pauseAfterPass()
{
    for (const auto until = std::chrono::steady_clock::now() + state.pause;
         !state.stopping.load() && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void runMessages()
{
    for (int i = 0; i < maxMessagesPerPass && juce::dispatchNextMessageOnSystemQueue(true); ++i)
    {
    }
}

void runTasks()
{
    for (size_t i = 0; i < state.tasks.size(); ++i)
        state.tasks[i].second();
}

// A display connection that Xlib found lost goes, its editors closed first; the next editor the host shows
// opens a new one. Outside the framework's messages, which may be using it.
void closeLostDisplay()
{
    if (!FrameworkDisplay::isLost())
        return;
    for (const auto& editor : std::vector(state.openEditors)) // each one's close takes it off the list
        editor.second();
    FrameworkDisplay::close();
}

void runOwnThread()
{
    SignalStack::prepareAndUseOnThisThread();
    while (!state.stopping.load())
    {
        {
            const PluginMessageLoop::Scope pass;
            {
                const std::lock_guard<std::mutex> guard(state.handBackMutex);
                ++state.passes;
            }
            state.handedBack.notify_all();
            if (state.openEditors.empty())
            {
                runMessages();
                closeLostDisplay();
            }
            runTasks();
        }
        waitForWakeUp();
        pauseAfterPass();
    }
}

bool ownThreadRuns()
{
    return state.ownThreadId.load() != nullptr;
}

void stopOwnThread()
{
    state.stopping = true;
    PluginMessageLoop::wake();
    // A message that ends the process runs on the own thread, which stops as it returns. A host that ends
    // its process from inside a call holding the lock (an X error handler, a fatal-error handler) keeps the
    // lock for good, and the own thread may be waiting for it: it ends with the process.
    if (std::this_thread::get_id() == state.ownThread.get_id() || PluginMessageLoop::holdsLock())
        state.ownThread.detach();
    else
        state.ownThread.join();
    state.ownThreadId = nullptr;
}

// A host may end its process with instances still open (scanners, test rigs, session scripts), its
// audio thread still playing, the update check downloading. The blocks, the downloads and the own
// thread stop first, before the statics they read go, and no joinable thread is left behind. Made once
// the first instance has started the framework, it goes before the statics made at load and those the
// framework made as it started, such as its list of objects to delete at shutdown, which the own thread
// adds to when a window event makes it create the desktop (those made later, such as the recogniser's
// tables, have no destructor). A static of the library, not an atexit handler, which a sanitizer keeps
// past an unload: it also goes, with nothing to do, when the host unloads the library.
struct StopAtExit
{
    ~StopAtExit()
    {
        ProcessExitGate::close();
        TextDownload::endAll(1000);
        if (state.ownThread.joinable())
            stopOwnThread();
    }
};
} // namespace

void PluginMessageLoop::enter()
{
    if (state.instances++ > 0)
        return;
    // The network library's exit handlers, made now, run after the one below.
    TextDownload::prepareLibrary();
    juce::initialiseJuce_GUI();
    static const StopAtExit stopAtExit;
    juce::ignoreUnused(stopAtExit);
    state.stopping = false;
    state.pause =
        std::chrono::milliseconds(juce::SystemStats::getEnvironmentVariable(pauseVariable, {}).getIntValue());
    state.ownThread = std::thread(runOwnThread);
    state.ownThreadId = (juce::Thread::ThreadID)state.ownThread.native_handle();
}

void PluginMessageLoop::leave()
{
    if (--state.instances > 0)
        return;
    stopOwnThread();
    becomeMessageThread();
    FrameworkDisplay::close();
    CrashHandler::frameworkEnding();
    juce::shutdownJuce_GUI();
    // Outside the loop's lock: this asks the dynamic loader.
    if (FrameworkDisplay::mayReportLater())
        OwnLibrary::keepLoaded();
}

PluginMessageLoop::Scope::Scope()
{
    state.lock.enter();
    if (scopeDepth++ == 0)
        becomeMessageThread();
}

PluginMessageLoop::Scope::~Scope()
{
    const bool handBack = --scopeDepth == 0 && ownThreadRuns() &&
                          state.ownThreadId.load() != juce::Thread::getCurrentThreadId();
    if (!handBack)
    {
        state.lock.exit();
        return;
    }

    std::unique_lock<std::mutex> guard(state.handBackMutex);
    const auto seen = state.passes;
    state.lock.exit();
    wake();
    state.handedBack.wait_for(guard, handBackWait, [seen] { return state.passes != seen; });
}

bool PluginMessageLoop::holdsLock()
{
    return scopeDepth > 0;
}

bool PluginMessageLoop::onOwnThread()
{
    return state.ownThreadId.load() == juce::Thread::getCurrentThreadId();
}

void PluginMessageLoop::runPending()
{
    runMessages();
    closeLostDisplay();
    runTasks();
}

bool PluginMessageLoop::openDisplay()
{
    closeLostDisplay();
    return FrameworkDisplay::open();
}

void PluginMessageLoop::editorOpened(const void* editor, std::function<void()> closeOnLoss)
{
    state.openEditors.emplace_back(editor, std::move(closeOnLoss));
}

void PluginMessageLoop::editorClosed(const void* editor)
{
    auto& editors = state.openEditors;
    editors.erase(
        std::remove_if(editors.begin(), editors.end(), [editor](auto& e) { return e.first == editor; }),
        editors.end());
}

void PluginMessageLoop::addTask(const void* owner, std::function<void()> task)
{
    const juce::ScopedLock sl(state.lock);
    state.tasks.emplace_back(owner, std::move(task));
}

void PluginMessageLoop::removeTask(const void* owner)
{
    const juce::ScopedLock sl(state.lock);
    for (auto i = state.tasks.begin(); i != state.tasks.end();)
        i = i->first == owner ? state.tasks.erase(i) : i + 1;
}

void PluginMessageLoop::wake()
{
    sem_post(&state.wakeUp);
}
