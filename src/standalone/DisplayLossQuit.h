#pragma once

#include <functional>

// The loss of the display connection (the X server ended, as at the end of a desktop session, or dropped
// the program) ends the program through the quit's save, without what needs the display: the settings, the
// project values and the states the hosted plug-ins hand over are written, then the process ends. Xlib
// reports the loss once, on the thread that met it, and ends the process should that report return, so
// the report never returns: on the message thread it saves and ends right there; on another thread it
// hands the save to the message thread and waits for the end. Either way it arms the quit watchdog first,
// which cuts a save that stands still as it cuts any quit's. The process ends with the status the save
// answers.
//
// Threading: construct and destroy on the message thread; the report runs on whichever thread met the
// loss; saveWithoutDisplay always runs on the message thread.
class DisplayLossQuit
{
public:
    explicit DisplayLossQuit(std::function<int()> saveWithoutDisplay);
    ~DisplayLossQuit();

    /** True once the loss was reported: a thread that met it never comes back. */
    static bool hasHappened();
};
