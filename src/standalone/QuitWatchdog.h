#pragma once

#include <functional>

// Ends the program a few seconds after the user or the system asked it to quit, when the normal quit
// has not finished by then: a hosted plug-in or its editor that does not return can hold the message
// thread for ever. The watchdog saves what can be saved without the message thread (the settings and
// the project as they are in memory) and ends the process.
//
// Threading: start, setSaver and clearSaver run on the message thread; arm may run in a signal handler
// (it only posts a semaphore); the saver runs on the watchdog's own thread.
namespace QuitWatchdog
{
/** Starts the watchdog's thread once per process; graceMs is how long a quit may take. */
void start(int graceMs);
/** A quit was asked for: the countdown starts (once). Async-signal-safe. */
void arm();
/** What to save when the countdown runs out; cleared before what it saves goes away. */
void setSaver(std::function<void()> saver);
void clearSaver();
} // namespace QuitWatchdog
