#pragma once

// The hosted plug-in library each thread is inside a call into, so that a crash on that thread is known to
// have come during that plug-in's call: its load, its entry point, its dispatcher, its audio processing or
// a parameter's value. That is certain, whatever the stack shows (a library another plug-in loaded first,
// a frame the unwinder cannot read). A plug-in library is told by its slot in PluginLibraryCode. A call
// that comes inside another (a plug-in calls the program back, and the program calls another plug-in)
// holds until it returns, then the outer one holds again.
//
// Kept in a small table told by the thread (pthread_self), not in thread-local storage, which a loaded
// library may allocate at its first use on a thread: a signal handler must never allocate.
//
// Threading: Scope on any thread, the audio thread included (lock-free, no allocation, no system call);
// current on any thread, a signal handler included.
namespace PluginCallInProgress
{
/** While it lives, the calling thread is inside a call into the plug-in library of slot (-1: nothing). */
class Scope
{
public:
    explicit Scope(int slot) noexcept;
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    int entry = -1;    // in the table; -1 when nothing was noted (no slot, or the table was full)
    int previous = -1; // the slot of the call this one came inside, -1 when none
};

/** Async-signal-safe: the slot of the plug-in library the calling thread is inside a call into, or -1. */
int current() noexcept;
} // namespace PluginCallInProgress
