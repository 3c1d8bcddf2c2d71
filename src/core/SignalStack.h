#pragma once

#include <cstddef>

// A stack of its own for the crash handler on a thread, so that a thread that overflowed its stack is
// still reported: the kernel runs a handler installed with SA_ONSTACK on the thread's alternate signal
// stack, and a thread has none until it is given one. Stacks are mapped beforehand, with a guard page below
// each (an overflow inside the handler faults there and ends the process rather than write over other
// memory), and taken by a thread without allocation or lock; the stack of a thread that ended is taken
// again by the next thread that asks. Each taking counts, so a stack given on meanwhile is never taken
// back under the thread that holds it, whatever thread id the kernel hands out again. The library's end (a
// plug-in's unload, the process's end) unmaps the stacks that no running thread holds.
//
// Threading: prepare on any thread that may map memory (not an audio thread); useOnThisThread on any
// thread, lock-free and without allocation, an audio thread included (in the program: in a shared library
// the loader may allocate a thread's thread-local block at its first call).
namespace SignalStack
{
/** The room the handler has on each thread, above the guard page. */
constexpr size_t size = 64 * 1024;

/** Which threads may take a prepared stack: audio stacks wait for audio threads alone, so that a worker
    starting meanwhile never leaves the device's thread without one. */
enum class Use
{
    anyThread,
    audioThread
};

/** Makes sure that at least count stacks for that use wait to be taken. */
void prepare(int count, Use use = Use::anyThread);

/** Gives the calling thread a prepared stack unless it has an alternate signal stack already (one of
    ours, or a library's own); false when it has none and none waits. An audio thread takes an audio stack
    first, then any. A thread-local read once it has one, and, after a refusal, until the next prepare. */
bool useOnThisThread(Use use = Use::anyThread);

/** Maps a stack for the calling thread unless one waits, and takes it: for a thread that may map memory.
    False only when the thread has none and every stack is held. */
bool prepareAndUseOnThisThread();

/** How many times a thread took a stack so far, so that a test can tell that a thread it started took one. */
long timesTaken();
} // namespace SignalStack
