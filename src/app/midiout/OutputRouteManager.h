#pragma once

#include "app/midiout/FindMIDIDevicesThread.h"

#include <memory>

class TonverraInterface;

// The standalone program's MIDI output: lists the system's outputs on its
// device thread, turns the listing into routes ("No External Output" first),
// picks a default route the first time, opens the chosen route's output and
// hands it to the controller. The chosen route's name is kept in the project
// setting "midioutputroute".
//
// Threading: everything but deviceSearchFinished runs on the message thread
// under the recursive lock. The device thread calls deviceSearchFinished, which
// posts the rebuild to the message thread; a rebuild posted just before the
// manager is deleted is dropped.
class OutputRouteManager : public FindMIDIDevicesThreadObserver
{
public:
    static const juce::String noOutputName;

    explicit OutputRouteManager(TonverraInterface& controller,
                                std::unique_ptr<MidiOutputDeviceProvider> provider =
                                    std::make_unique<SystemMidiOutputDeviceProvider>());
    ~OutputRouteManager() override;

    /** Selects the route named by the project's "midioutputroute". */
    bool restoreRoute();
    /** Selects the first route of exactly that name, then takes a finished
       listing into account; false when no route has that name. */
    bool selectRouteByName(const juce::String& name);
    /** The routes after taking a finished listing into account; asks for the next
     * listing. */
    std::vector<MidiOutputRoute> getRoutes();
    /** Callers hold the lock. */
    void selectRoute(int index);

    bool isAwaitingFirstListing();
    int getCurrentRouteIndex();
    juce::CriticalSection& getLock() { return lock; }

    void deviceSearchFinished() override;

    /** Internal steps; callers hold the lock. */
    bool rebuildRoutes(bool searchAgain);
    juce::String findDefaultRoute(const std::vector<MidiOutputRoute>& candidates);

private:
    void endNotesOn(MidiOutputDevice& device);

    TonverraInterface& controller;
    std::unique_ptr<MidiOutputDeviceProvider> provider;
    std::vector<MidiOutputRoute> routes;
    MidiOutputDevice::Ptr heldDevice;
    juce::String storedRouteName;
    int currentRouteIndex = -1;
    FindMIDIDevicesThread deviceThread;
    bool firstRebuildPending = true;
    juce::CriticalSection lock;

    JUCE_DECLARE_WEAK_REFERENCEABLE(OutputRouteManager)
    juce::WeakReference<OutputRouteManager> self; // made on the message thread, copied by the device thread
};
