#pragma once

#include <csignal>
#include <cstddef>

// A copy of memory a hosted plug-in hands over (its chunk) at an address the program cannot check before it
// reads there: where reading faults, the copy ends and says so, not the process. The crash handler, in place
// of reporting the fault and handing the signal on, goes back into the copy, which the caller then does
// without and tells: a state that could not be read is no crash.
//
// Threading: copy on any thread but an audio thread (one copy at a time, under a lock); the questions inside
// the signal handler on the faulting thread (async-signal-safe).
namespace GuardedCopy
{
/** Copies size bytes from source to destination, which the caller owns; false where reading source faulted.
 */
bool copy(void* destination, const void* source, size_t size);

/** Whether the signal is a fault of the calling thread's copy, which jumpBackIntoCopy then ends. */
bool isFaultOfCopy(int signalNumber, const siginfo_t* info);

/** Goes back into the copy that faulted, which answers false. Only where isFaultOfCopy said so. */
[[noreturn]] void jumpBackIntoCopy();
} // namespace GuardedCopy
