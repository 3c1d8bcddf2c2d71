#pragma once

#include <cstddef>

// The crash handler's stack of last resort. A thread's own signal stack may be far smaller than the report
// needs: plug-ins built before glibc 2.34 give their threads SIGSTKSZ (8 KiB), and some only MINSIGSTKSZ,
// of which the kernel's signal frame alone takes most. Run there, the report would overflow that stack too
// and the process would end unreported. So the handler asks how much room its stack has left, and where
// too little, it runs the report on this stack instead: mapped as the handler is installed, above a guard
// page, switched to by a few instructions and taken without allocation or lock; unmapped as the last handler
// is removed, so that a plug-in's library a host unloads leaves nothing mapped.
//
// Threading: prepare and release where the handler is installed and removed, under the installer's lock;
// runWithRoom inside a signal handler, on any thread (async-signal-safe). One thread at a time runs on the
// stack: a second one crashing meanwhile waits for it, as the first one's report ends soon, mostly with
// the process (a fault in a guarded copy of what a plug-in handed over makes no report, and never comes
// here: see GuardedCopy).
namespace EmergencyStack
{
/** The room below it that a stack must have left for the report to run there: several times what the
    report needs (about 11 KiB), as a kernel's signal frame grows with the processor's registers. */
constexpr size_t neededRoom = 32 * 1024;

/** Maps the stack, with a guard page below it; where that fails, reports run where they are. */
void prepare();
/** Unmaps the stack, once no handler can call runWithRoom any more. */
void release();

/** Calls function(argument) on the stack the thread runs on, or, when that is a signal stack with less
    than neededRoom left, on this one. The frames stay walkable across the switch. */
void runWithRoom(void (*function)(void*), void* argument);
} // namespace EmergencyStack
