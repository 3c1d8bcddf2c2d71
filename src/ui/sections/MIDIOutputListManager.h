#pragma once

#include "ui/main/MainComponent.h"
#include "ui/toolkit/TNListeners.h"

class OutputRouteManager;
class TNList;
class TonverraInterface;

// Keeps a list of the standalone's MIDI output routes in step with the controller's route manager and
// turns the user's choice into a route selection. It shows "Searching.." until the first device listing
// is in, then refreshes every 5 s so that connected and removed devices appear. Owned by the panel that
// shows the list, and deleted before it.
//
// Threading: message thread only. Its own lock is taken before the route manager's, never after.
class MIDIOutputListManager : private juce::Timer, public TNListListener, public MainComponentObserver
{
public:
    MIDIOutputListManager(MainComponent* main, TonverraInterface* controller, TNList* list);
    ~MIDIOutputListManager() override;

    // Rebuilds the list's items; callers hold getLock().
    void refresh();
    juce::CriticalSection& getLock() { return lock; }
    int getTimerPeriod() const { return getTimerInterval(); }

    void listChanged(TNList* list) override;
    void timerCallback() override;

private:
    MainComponent* const main;
    OutputRouteManager* const routes;
    TNList* const list;
    bool firstRefresh = true;
    juce::CriticalSection lock;
};
