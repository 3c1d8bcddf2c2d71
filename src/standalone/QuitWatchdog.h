#pragma once

#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>

// Ends the program when a quit was asked for and the message thread has stopped making progress: a
// hosted plug-in or its editor that does not return can hold that thread for ever. The message loop
// and each step of the quit advance a heartbeat; only once the heartbeat has stood still for the grace
// time does the watchdog save what can be saved without the message thread (the settings and the
// project as they are in memory) and end the process, unless the message thread has moved on meanwhile
// (a disk that held it answered again), whose own end may save what the watchdog's save could not. A quit
// that is slow but moves on is never cut, nor is a save that moves on from file to file, however slow the
// disk. Stillness is timed on the message thread's own clock, which leaves out the time the thread waited for
// a processor, also a wait that goes on as it is timed: on a busy machine a quit that waits its turn, even
// for seconds at once, is slow, not held. The save itself may wait on what holds the message thread (a lock
// it keeps across a write on a disk that does not answer), so each of its steps has a limit of ten seconds,
// timed the same way on the saver's own clock; a save cut there is told (setSaver's whenCut), never ended
// in silence.
//
// Threading: start, setSaver and clearSaver run on the message thread; beat runs on the message
// thread; millisecondsSinceBeat runs on any thread, never in a signal handler (it takes a lock); arm may
// run in a signal handler or on any thread (it only stores and posts a semaphore); the
// saver runs on a thread the watchdog starts, and calls saverMovedOn there; whenCut runs on another such
// thread while the saver may still run; status runs on the watchdog's own thread while the message thread
// may run.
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
/** What to save when the message thread stands still, and what tells a save cut at its limit; cleared
    before what they use goes away. The saver answers the exit status; whenCut, called once a step of the
    save has reached its limit, says what the save did not keep and answers the exit status in its place
    (1 when whenCut itself does not finish within that limit). A message thread that has moved on by the
    time the save answers is left to end the process itself, until it stands still for the grace time
    again; the process then ends with what status answers then (the saver's answer where there is none). */
void setSaver(std::function<int()> saver, std::function<int()> whenCut, std::function<int()> status = {});
void clearSaver();
/** The saver finished a step (a file written): the next step has its limit anew. */
void saverMovedOn();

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
