#pragma once

// The process's handler of fatal signals (segmentation fault, bus error, illegal instruction,
// floating-point exception, abort, bad system call). It writes a crash report through the report
// function and then hands the signal on to whatever handled it before: the system's default (which
// ends a standalone program) or, inside a host, the host's own handler, so the plug-in never
// decides on its own to end the host. A fault in reading what a plug-in handed over (GuardedCopy) is
// no crash: it is not reported and ends only that copy, whose caller tells it. Only the process that
// installed it reports: a child that a plug-in forks inherits the handler, and its crash goes to the earlier
// handler unreported.
//
// Threading: install and uninstall on the message thread; the report function runs on the crashing
// thread inside the signal handler, so it may only use async-signal-safe calls.
namespace CrashHandler
{
using ReportFunction = void (*)(int signalNumber);

/** Installs the handler for the process the first time; later calls only count (and make the calling
    process the one it reports for). */
void install(ReportFunction report);

/** Undoes one install; the last one puts the earlier handlers back where ours is still the one
    installed, so an unloaded plug-in leaves no handler pointing into it. */
void uninstall();

/** The framework's message manager is about to be deleted (the program's or the library's end): from now
    on a report tells the message thread by the id the calling thread has, without asking the framework,
    which a crash on another thread meanwhile would read as it goes; a report still asking it is over when
    this returns. Message thread only. */
void frameworkEnding();

/** Writes a line naming the calling thread by what it is (the message thread, the audio thread, a
    thread a hosted plug-in started, a worker of ours or a thread of a system library; and the plug-in
    whose code it runs), with its id and its name, to the file descriptor in one write, after heading
    (async-signal-safe once the handler is installed). */
void writeThreadLine(int fileDescriptor, const char* heading = "");

/** Writes the stack backtrace of the calling thread to the file descriptor, a line for each return address
    with the file that holds it and the address there a symbolizer takes, the link-time one ("file(+0xaddress)
    [0xaddress in the process]"; "file(at 0xoffset in the file)" where the file no longer tells), for it to
    name: async-signal-safe once the handler is installed, and it never waits for the loader's lock, which a
    thread in a library's constructor holds. */
void writeBacktrace(int fileDescriptor);
} // namespace CrashHandler
