#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>

// The stack some hosts give the worker threads on which they hand over state.
constexpr size_t smallStackBytes = 256 * 1024;

// Runs work on a thread whose stack has the given size and waits for it; false when no such thread starts.
inline bool onThreadWithStack(size_t stackBytes, std::function<void()> work)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackBytes);
    pthread_t thread;
    auto body = [](void* argument) -> void*
    {
        (*static_cast<std::function<void()>*>(argument))();
        return nullptr;
    };
    const bool started = pthread_create(&thread, &attributes, body, &work) == 0;
    if (started)
        pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    return started;
}
