#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// Fixed-size queue of copies of T that never blocks and never allocates after construction.
// A queue of N slots holds at most N - 1 items.
//
// Threading: exactly one writer thread (push, forcePush) and one reader thread (pop) at a time; they may be
// the same thread. No lock is taken and no side waits. forcePush drops the oldest item when the queue is
// full, which is safe while the reader pops at the same moment:
//
// Items live in N + 2 buffers. Each ring slot holds, in one atomic word, the index of a buffer and the
// sequence number of the item it carries. The writer fills a buffer that it alone owns and then exchanges it
// into the ring, taking back the buffer that was there; the reader claims an item by swapping its own spare
// buffer into the slot with a compare-exchange that succeeds only while the slot still carries that item.
// So each buffer has one owner at any time, the writer never writes an item the reader is copying, and an
// item is taken at most once. The oldest item is dropped by advancing the read position with a
// compare-exchange; an item the reader claimed just before is delivered rather than dropped.
template <typename T, int N> class LockFreeQueue
{
    static_assert(N >= 2, "a queue needs at least two slots to hold one item");

public:
    LockFreeQueue()
    {
        for (int i = 0; i < N; ++i)
            ring[(std::size_t)i].store(makeSlot(0, i, true));
    }

    LockFreeQueue(const LockFreeQueue&) = delete;
    LockFreeQueue& operator=(const LockFreeQueue&) = delete;

    // Writer only. Copies the item in; false (nothing changes) when N - 1 items are queued.
    bool push(const T& item)
    {
        const uint64_t w = writeCount.load(std::memory_order_relaxed);
        if (w - readCount.load() >= (uint64_t)(N - 1))
            return false;

        buffers[(std::size_t)writerBuffer] = item;
        const uint64_t previous = ring[slotOf(w)].exchange(makeSlot(w, writerBuffer, false));
        // What the slot held is ours now: a buffer the reader gave back, or an item nobody can claim any
        // more.
        writerBuffer = bufferOf(previous);
        writeCount.store(w + 1);
        return true;
    }

    // Writer only. Pushes the item, dropping the oldest queued item first when the queue is full.
    bool forcePush(const T& item)
    {
        if (push(item))
            return true;

        uint64_t r = readCount.load();
        if (writeCount.load(std::memory_order_relaxed) - r >= (uint64_t)(N - 1))
            readCount.compare_exchange_strong(r, r + 1); // fails only when the reader has just taken one

        return push(item);
    }

    // Reader only. Copies the oldest item into item; false (item untouched) when the queue is empty.
    bool pop(T& item)
    {
        for (;;)
        {
            uint64_t r = readCount.load();
            if (r >= writeCount.load())
                return false;

            uint64_t expected = ring[slotOf(r)].load();
            if (sequenceOf(expected) != (uint32_t)r || isTaken(expected))
                continue; // the writer dropped this item and has already reused its slot

            if (!ring[slotOf(r)].compare_exchange_strong(expected, makeSlot(r, readerBuffer, true)))
                continue;

            readCount.compare_exchange_strong(r, r + 1); // fails when the writer dropped it meanwhile
            readerBuffer = bufferOf(expected);
            item = buffers[(std::size_t)readerBuffer];
            return true;
        }
    }

    // While neither side uses the queue: lets every item buffer prepare itself (reserve room, say), so that
    // copying items in and out allocates nothing later.
    template <typename Prepare> void prepareBuffers(Prepare&& prepare)
    {
        for (auto& buffer : buffers)
            prepare(buffer);
    }

private:
    static constexpr uint64_t takenFlag = 0x80000000u;

    static uint64_t makeSlot(uint64_t sequence, int buffer, bool taken)
    {
        return ((sequence & 0xffffffffu) << 32) | (taken ? takenFlag : 0u) | (uint64_t)buffer;
    }
    static uint32_t sequenceOf(uint64_t slot) { return (uint32_t)(slot >> 32); }
    static int bufferOf(uint64_t slot) { return (int)(slot & (takenFlag - 1)); }
    static bool isTaken(uint64_t slot) { return (slot & takenFlag) != 0; }
    static std::size_t slotOf(uint64_t count) { return (std::size_t)(count % (uint64_t)N); }

    // Counts of items ever written and ever taken or dropped; they never wrap in practice.
    std::atomic<uint64_t> writeCount{0};
    std::atomic<uint64_t> readCount{0};
    std::array<std::atomic<uint64_t>, (std::size_t)N> ring;
    std::array<T, (std::size_t)N + 2> buffers;
    int writerBuffer = N;
    int readerBuffer = N + 1;
};
