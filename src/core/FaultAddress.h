#pragma once

// The instruction a fatal signal interrupted, as the crash handler notes it, so that whoever reports the
// crash can tell whether the crashing thread's stack may be walked: the unwinder reads the code at that
// address, and where it is no longer loaded (a library unloaded while a thread of it still ran) the walk
// would itself fault inside the handler and end the process with nothing reported.
//
// Threading: note and the questions in the signal handler of the crashing thread (async-signal-safe); each
// thread is told its own, also when several fault at the same moment.
namespace FaultAddress
{
/** From the signal handler's context argument and, for a fault, the address the kernel says it faulted at
    (si_addr of SIGSEGV or SIGBUS): where that is the instruction's own, its code could not be read. */
void note(const void* signalContext, const void* faultAddress = nullptr);
/** The interrupted instruction of the calling thread, or null when none is noted. */
const void* instruction();
/** False when the interrupted instruction lies in no mapped memory, or could not be read where it lies, so
    that the stack is not to be walked. */
bool isInLoadedCode();
} // namespace FaultAddress
