#pragma once

// A mark a thread passes on to the threads it creates, and they to theirs. The kernel gives a new thread
// the timer slack of the thread that created it, so the mark rides there as a few nanoseconds added to the
// slack the process started with (a timer may fire that much later; nothing else changes). A call into a
// hosted plug-in carries the plug-in's mark, so that a thread the plug-in starts in that call, and any
// thread such a thread starts later (that of a core library it loaded on its own, say), tells at a crash
// whose it is, though its stack runs through no code known as the plug-in's. A thread that sets a slack of
// its own, or runs under a real-time policy (whose slack the kernel leaves alone), carries no mark, nor does
// any thread of a program started under such a policy (its slack is 0).
//
// Threading: Scope on any thread but an audio thread (two system calls); current on any thread, a signal
// handler included.
namespace ThreadLineage
{
constexpr int maxMark = 1023;

/** While it lives, threads the calling thread creates carry mark (1 to maxMark; 0 marks nothing). */
class Scope
{
public:
    explicit Scope(int mark);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    long previous = 0; // the slack to put back; 0 when nothing was marked
};

/** Async-signal-safe: the mark the calling thread carries, or 0. */
int current();

/** A new mark for the next plug-in library, going round 1 to maxMark. */
int next();
} // namespace ThreadLineage
