#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// Writes lines to a log on a thread of its own, in the order they are added, so that whoever adds them waits
// for nothing: not for the log's lock, which a thread stuck in a write to a disk that does not answer may
// hold. Lines the thread has not written when the process ends are lost.
//
// Threading: add and the destructor run on the thread that made the writer; write runs on the writer's own
// thread, which keeps it (and what it holds) until that thread is done.
class DetachedLogWriter
{
public:
    /** write writes one line to the log. Where no thread can be started, the lines are dropped. */
    explicit DetachedLogWriter(std::function<void(const juce::String&)> write);
    /** No more lines: the thread ends once it has written those it has. */
    ~DetachedLogWriter();

    void add(const juce::String& line);

private:
    struct Queue;
    std::shared_ptr<Queue> queue;

    JUCE_DECLARE_NON_COPYABLE(DetachedLogWriter)
};
