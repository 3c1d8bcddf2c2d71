/*
 * Runs a detached thread that takes lines from a shared queue and writes them one by one, while
 * add appends under the mutex and wakes it; the destructor marks the queue closed, so the thread
 * drains what is left and returns.
 */
#include "core/DetachedLogWriter.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

struct DetachedLogWriter::Queue
{
    std::mutex lock; // held only to add or take a line, never across a write
    std::condition_variable changed;
    std::deque<juce::String> lines;
    bool closed = false;
};

DetachedLogWriter::DetachedLogWriter(std::function<void(const juce::String&)> write)
{
    auto shared = std::make_shared<Queue>();
    try
    {
        std::thread(
            [shared, write = std::move(write)]
            {
                for (;;)
                {
                    juce::String line;
                    {
                        std::unique_lock<std::mutex> hold(shared->lock);
                        shared->changed.wait(hold, [&] { return !shared->lines.empty() || shared->closed; });
                        // Reached only once closed with no lines left, so every added line is
                        // written first.
                        if (shared->lines.empty())
                            return;
                        line = std::move(shared->lines.front());
                        shared->lines.pop_front();
                    }
                    // Outside the lock, so add never waits on a slow write.
                    write(line);
                }
            })
            .detach();
        // Set only once the thread has started; if std::thread throws, queue stays null and add
        // and the destructor do nothing.
        queue = std::move(shared);
    }
    catch (const std::system_error&)
    {
    }
}

DetachedLogWriter::~DetachedLogWriter()
{
    if (queue == nullptr)
        return;
    {
        const std::lock_guard<std::mutex> hold(queue->lock);
        queue->closed = true;
    }
    queue->changed.notify_one();
}

void DetachedLogWriter::add(const juce::String& line)
{
    if (queue == nullptr)
        return;
    {
        const std::lock_guard<std::mutex> hold(queue->lock);
        queue->lines.push_back(line);
    }
    queue->changed.notify_one();
}
