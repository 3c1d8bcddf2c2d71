#pragma once

#include <atomic>
#include <memory>

// Parameter values on their way between threads: the host's, which may arrive on a thread that processes
// audio, kept until the message thread applies them, or the processor's, kept until the host can be
// told. The latest value of each parameter wins, so any rate of changes takes the same fixed room.
//
// Threading: post and peek from any thread, without lock or allocation; take on one thread at a time.
class ParameterMailbox
{
public:
    explicit ParameterMailbox(int numParameters)
        : size(numParameters), slots(std::make_unique<Slot[]>((size_t)numParameters))
    {
    }

    /** Keeps the value; answers true when nothing was waiting before, so the caller wakes the applier. */
    bool post(int index, float value)
    {
        slots[(size_t)index].value.store(value);
        slots[(size_t)index].waiting.store(true);
        return !anyWaiting.exchange(true);
    }

    /** The waiting value of the parameter, if there is one. */
    bool peek(int index, float& value) const
    {
        if (!slots[(size_t)index].waiting.load())
            return false;
        value = slots[(size_t)index].value.load();
        return true;
    }

    /** Calls apply(index, value) for each waiting value, in the order of the indices. */
    template <typename Apply> void take(Apply&& apply)
    {
        if (!anyWaiting.exchange(false))
            return;
        for (int i = 0; i < size; ++i)
            if (slots[(size_t)i].waiting.exchange(false))
                apply(i, slots[(size_t)i].value.load());
    }

private:
    struct Slot
    {
        std::atomic<float> value{0.0f};
        std::atomic<bool> waiting{false};
    };

    const int size;
    std::unique_ptr<Slot[]> slots;
    std::atomic<bool> anyWaiting{false};
};
