#pragma once

#include <atomic>
#include <memory>

// Parameter values on their way between threads: the host's, which may arrive on a thread that processes
// audio, kept until the message thread applies them, or the processor's, kept until the host can be
// told. The latest value of each parameter wins, so any rate of changes takes the same fixed room. A value
// reads as waiting until it has been applied, so a host that reads it back meanwhile sees what it set.
// Besides the applier, a block taker may follow the latest values: each value posted, and each one applied
// (whatever the applier's side changed meanwhile gives way to the latest again), is handed to it once,
// unless forgotten because the parameter took another value elsewhere.
//
// Threading: post, peek and forgetForBlock from any thread, without lock or allocation; take on one
// thread at a time, and takeForBlock on one thread at a time.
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
        slots[(size_t)index].posted.fetch_add(1);
        markForBlock(slots[(size_t)index]);
        return !anyWaiting.exchange(true);
    }

    /** The waiting value of the parameter, if there is one. */
    bool peek(int index, float& value) const
    {
        const auto& slot = slots[(size_t)index];
        if (slot.posted.load() == slot.applied.load())
            return false;
        value = slot.value.load();
        return true;
    }

    /** Whether any value waits: one that is being applied still does. */
    bool hasWaiting() const
    {
        for (int i = 0; i < size; ++i)
            if (slots[(size_t)i].posted.load() != slots[(size_t)i].applied.load())
                return true;
        return false;
    }

    /** Calls apply(index, value) for each waiting value, in the order of the indices. A value posted
        while its parameter is applied stays waiting for the next take. */
    template <typename Apply> void take(Apply&& apply)
    {
        if (!anyWaiting.exchange(false))
            return;
        for (int i = 0; i < size; ++i)
        {
            auto& slot = slots[(size_t)i];
            const auto posted = slot.posted.load();
            if (posted == slot.applied.load())
                continue;
            apply(i, slot.value.load());
            slot.applied.store(posted);
            markForBlock(slot);
        }
    }

    /** Calls set(index, value) with the latest value of each parameter handed to the blocks since the
        last call, in the order of the indices. */
    template <typename Set> void takeForBlock(Set&& set)
    {
        if (!anyForBlock.exchange(false))
            return;
        for (int i = 0; i < size; ++i)
            if (slots[(size_t)i].forBlock.exchange(false))
                set(i, slots[(size_t)i].value.load());
    }

    /** The parameter took another value elsewhere: what waits for the blocks is not handed to them. */
    void forgetForBlock(int index) { slots[(size_t)index].forBlock.store(false); }

private:
    struct Slot
    {
        std::atomic<float> value{0.0f};
        std::atomic<unsigned> posted{0}, applied{0}; // applied is written by the taker only
        std::atomic<bool> forBlock{false};
    };

    void markForBlock(Slot& slot)
    {
        slot.forBlock.store(true);
        anyForBlock.store(true);
    }

    const int size;
    std::unique_ptr<Slot[]> slots;
    std::atomic<bool> anyWaiting{false}, anyForBlock{false};
};
