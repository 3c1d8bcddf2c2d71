#pragma once

#include "core/SignalStack.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <thread>
#include <vector>

// Starts each of the program's worker kinds and looks that a signal stack is taken meanwhile (a thread of a
// test takes none), so that no worker of ours is left to overflow its stack unreported.

// Under AddressSanitizer every thread has a signal stack of the library's from its start, and keeps it.
inline bool threadsStartWithASignalStack()
{
    stack_t stack = {};
    std::thread([&] { sigaltstack(nullptr, &stack); }).join();
    return (stack.ss_flags & SS_DISABLE) == 0;
}

struct StartedWorker
{
    const char* name;
    // Starts the worker, runs check while the worker may run, and ends it.
    std::function<void(const std::function<void()>& check)> run;
};

// Each check waits up to ten seconds for a stack to be taken since its worker started, running the message
// loop meanwhile where there is one.
inline void expectEachWorkerTakesASignalStack(const std::vector<StartedWorker>& workers)
{
    for (const auto& worker : workers)
    {
        SCOPED_TRACE(worker.name);
        const long before = SignalStack::timesTaken();
        worker.run(
            [before]
            {
                for (int i = 0; i < 1000 && SignalStack::timesTaken() == before; ++i)
                    if (auto* messages = juce::MessageManager::getInstanceWithoutCreating())
                        messages->runDispatchLoopUntil(10);
                    else
                        juce::Thread::sleep(10);
                EXPECT_GT(SignalStack::timesTaken(), before) << "no signal stack was taken";
            });
    }
}
