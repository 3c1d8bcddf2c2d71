#pragma once

// The plug-in's own library in the host's process. Something the plug-in left in the process that points
// into its code (a report of a display connection's end that a host's report hands on to) must find that
// code there for as long as it may be called: keepLoaded keeps the library mapped to the process's end,
// however often the host unloads it, and later loads find it as it was left.
//
// Threading: any thread, never under a lock of ours (it asks the dynamic loader).
class OwnLibrary
{
public:
    static void keepLoaded();
};
