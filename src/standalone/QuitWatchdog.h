#pragma once

#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>

// Ends the program when a quit was asked for and the message thread has stopped making progress: a
// hosted plug-in or its editor that does not return can hold that thread for ever. The message loop
// and each step of the quit advance a heartbeat; only once the heartbeat has stood still for the grace
// time does the watchdog save what can be saved without the message thread (the settings and the
// project as they are in memory) and end the process. A quit that is slow but moves on is never cut.
// Stillness is timed on the message thread's own clock, which leaves out the time the thread waited for
// a processor, also a wait that goes on as it is timed: on a busy machine a quit that waits its turn, even
// for seconds at once, is slow, not held. The save itself may wait on what holds the message thread, so it
// has a few seconds, timed the same way on the saver's own clock.
//
// Threading: start, setSaver and clearSaver run on the message thread; beat runs on the message
// thread; millisecondsSinceBeat runs on any thread, never in a signal handler (it takes a lock); arm may
// run in a signal handler or on any thread (it only stores and posts a semaphore); the
// saver runs on a thread the watchdog starts.
namespace QuitWatchdog
{
/** Starts the watchdog's thread once per process; graceMs is how long the message thread may stand
    still during a quit. */
void start(int graceMs);
// What asked the program to end: the user or the desktop (a close, a quit signal), or the display's loss.
enum class Request
{
    quit,
    displayLost
};
/** A quit was asked for: from now on a heartbeat that stands still ends the process. The first request
    is the one that counts. Async-signal-safe. */
void arm(Request request = Request::quit);
/** The request that armed the watchdog first. */
Request firstRequest();
/** The message thread made progress. */
void beat();
/** How long the heartbeat has stood still, in milliseconds: timed from the first call after the beat,
    which the watchdog's thread makes within a tenth of a second. */
std::int64_t millisecondsSinceBeat();
/** What to save when the message thread stands still; cleared before what it saves goes away. The saver
    answers the exit status; a save cut at its limit ends the process with 0. */
void setSaver(std::function<int()> saver);
void clearSaver();

/** The message loop's heartbeat: beats while the loop runs its timers. */
class LoopHeartbeat : private juce::Timer
{
public:
    LoopHeartbeat();
    ~LoopHeartbeat() override;

private:
    void timerCallback() override;
};
} // namespace QuitWatchdog
