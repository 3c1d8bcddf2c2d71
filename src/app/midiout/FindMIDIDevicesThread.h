#pragma once

#include "app/midiout/MidiOutputDeviceProvider.h"
#include "app/midiout/MidiOutputRoute.h"

#include <atomic>
#include <vector>

// Told after every listing, on the listing thread.
class FindMIDIDevicesThreadObserver
{
public:
    virtual ~FindMIDIDevicesThreadObserver() = default;
    virtual void deviceSearchFinished() = 0;
};

// Lists the system's MIDI outputs on a thread of its own, one listing per wake-up, so that no caller
// waits for the MIDI system. Outputs whose name contains "microsoft" (any letter case) or is "<error>"
// are left out; positions still count them.
//
// Threading: the found list belongs to the thread while the listing is not complete and to the
// owner while it is; the owner reads it only then and calls requestListing() to hand it back. The
// owner calls everything but run() from one thread; the thread takes no lock.
class FindMIDIDevicesThread : public juce::Thread
{
public:
    explicit FindMIDIDevicesThread(MidiOutputDeviceProvider& provider);
    ~FindMIDIDevicesThread() override;

    void setObserver(FindMIDIDevicesThreadObserver* newObserver) { observer = newObserver; }

    bool isListingComplete() const { return listingComplete.load(); }
    /** The outputs of the last listing; read only while the listing is complete. */
    const std::vector<MidiOutputRoute>& getFound() const { return found; }

    /** Hands the found list back to the thread and wakes it for a new listing, starting it if needed. */
    void requestListing();
    /** Ends the thread after any listing under way; waits for that without a time limit. */
    void stop();

    void run() override;

private:
    MidiOutputDeviceProvider& provider;
    FindMIDIDevicesThreadObserver* observer = nullptr;
    std::atomic<bool> keepRunning{false};
    juce::WaitableEvent wakeUp{false};
    std::vector<MidiOutputRoute> found;
    std::atomic<bool> listingComplete{false};
};
