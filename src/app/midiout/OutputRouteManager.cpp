/*
 * Keeps the route list in step with the device thread's listings. The constructor asks for the
 * first listing, and the thread's finish is posted to the message thread. rebuildRoutes then
 * copies a complete listing behind the no-output route and looks again for the stored route name.
 * selectRoute opens the chosen output, hands it to the controller, ends the notes on the output
 * let go and stores the name. Only the first rebuild picks a default, and only when no name was
 * stored.
 */
#include "app/midiout/OutputRouteManager.h"

#include "app/TonverraInterface.h"
#include "core/ProductInfo.h"
#include "engine/TactusPlayer.h"

#include <juce_events/juce_events.h>

namespace
{
const char* const routeKey = "midioutputroute";

// Brings a finished listing to the message thread, unless its manager is gone
// by then.
class FindMIDIDevicesFinishMessage : public juce::CallbackMessage
{
public:
    explicit FindMIDIDevicesFinishMessage(juce::WeakReference<OutputRouteManager> manager)
        : manager(std::move(manager))
    {
    }

    void messageCallback() override
    {
        // A null pointer means the manager was deleted after the post, and the message then does
        // nothing.
        if (auto* m = manager.get())
            m->deviceSearchFinished();
    }

private:
    juce::WeakReference<OutputRouteManager> manager;
};

// Loopback ports that other programs read from: the first such port is the
// default route. Taken once per process, with the product name of the first
// manager.
const juce::StringArray& defaultRoutePatterns()
{
    static const juce::StringArray patterns{(getProductName() + " Virtual MIDI Out").toLowerCase(),
                                            "loopmidi", "loopbe", "midi through"};
    return patterns;
}
} // namespace

const juce::String OutputRouteManager::noOutputName = "No External Output";

OutputRouteManager::OutputRouteManager(TonverraInterface& controller,
                                       std::unique_ptr<MidiOutputDeviceProvider> provider)
    : controller(controller), provider(std::move(provider)), deviceThread(*this->provider)
{
    self = this;
    storedRouteName = controller.getProjectValue(routeKey, {});
    defaultRoutePatterns();
    deviceThread.setObserver(this);
    // Listings run in the background; until the first one completes, routes stays empty and
    // isAwaitingFirstListing answers true.
    deviceThread.requestListing();
}

OutputRouteManager::~OutputRouteManager()
{
    const juce::ScopedLock sl(lock);
    deviceThread.stop();
}

bool OutputRouteManager::restoreRoute()
{
    const juce::ScopedLock sl(lock);
    storedRouteName = controller.getProjectValue(routeKey, {});
    return selectRouteByName(storedRouteName);
}

bool OutputRouteManager::selectRouteByName(const juce::String& name)
{
    const juce::ScopedLock sl(lock);
    for (size_t i = 0; i < routes.size(); ++i)
        if (routes[i].name == name)
        {
            selectRoute((int)i);
            // It then rebuilds from any finished listing, asks for the next listing and returns
            // what that rebuild answers.
            return rebuildRoutes(true);
        }
    return false;
}

std::vector<MidiOutputRoute> OutputRouteManager::getRoutes()
{
    const juce::ScopedLock sl(lock);
    rebuildRoutes(true);
    return routes;
}

bool OutputRouteManager::isAwaitingFirstListing()
{
    const juce::ScopedLock sl(lock);
    return firstRebuildPending;
}

int OutputRouteManager::getCurrentRouteIndex()
{
    const juce::ScopedLock sl(lock);
    return currentRouteIndex;
}

void OutputRouteManager::deviceSearchFinished()
{
    // On the message thread it rebuilds at once. From the device thread it posts instead, because
    // rebuilding opens outputs and changes the controller.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        const juce::ScopedLock sl(lock);
        rebuildRoutes(false);
    }
    else
    {
        (new FindMIDIDevicesFinishMessage(self))->post();
    }
}

bool OutputRouteManager::rebuildRoutes(bool searchAgain)
{
    if (!deviceThread.isListingComplete())
        return true; // a listing is under way: keep the routes we have

    // Example: a listing of (loopMIDI Port, 1) gives the routes (No External Output, -1) and
    // (loopMIDI Port, 1).
    routes.clear();
    routes.push_back({noOutputName, -1});
    for (const auto& found : deviceThread.getFound())
        routes.push_back(found);

    // This is asked only after the copy, because requestListing hands found back to the thread,
    // which clears it.
    if (searchAgain)
        deviceThread.requestListing();

    if (firstRebuildPending)
    {
        firstRebuildPending = false;
        // Example: with nothing stored and the routes above, the second route's lower-cased name
        // contains "loopmidi", so its name becomes the stored name.
        if (storedRouteName.isEmpty())
            storedRouteName = findDefaultRoute(routes);
        controller.log("MIDI Output Route: " + storedRouteName);
    }

    // The first route with the stored name wins; a name no longer listed falls back to the
    // no-output route and answers false.
    for (size_t i = 0; i < routes.size(); ++i)
        if (routes[i].name == storedRouteName)
        {
            selectRoute((int)i);
            return true;
        }
    selectRoute(0);
    return false;
}

juce::String OutputRouteManager::findDefaultRoute(const std::vector<MidiOutputRoute>& candidates)
{
    // Routes are tried in list order, each against every pattern, so the earliest matching route
    // wins rather than the earliest pattern.
    for (const auto& route : candidates)
    {
        const auto lower = route.name.toLowerCase();
        for (const auto& pattern : defaultRoutePatterns())
            if (lower.contains(pattern))
                return route.name;
    }
    return {};
}

void OutputRouteManager::selectRoute(int index)
{
    if (routes.empty())
        return;
    // Out-of-range indexes are clamped: -3 selects 0, and 9 with 4 routes selects 3.
    index = juce::jlimit(0, (int)routes.size() - 1, index);
    if (index == currentRouteIndex)
        return;

    currentRouteIndex = index;
    const auto& route = routes[(size_t)index];
    storedRouteName = route.name;

    // previous keeps a hold on the old output until the new one has been handed over and the old
    // one's notes are ended.
    auto previous = std::move(heldDevice);
    heldDevice = nullptr;
    if (route.name != noOutputName)
        heldDevice = provider->openDevice(route.deviceIndex, route.name);
    controller.setMidiOutputDevice(heldDevice);

    // The output let go would keep sounding what it was told to play.
    if (previous != nullptr)
        endNotesOn(*previous);

    controller.setProjectValue(routeKey, storedRouteName);
}

void OutputRouteManager::endNotesOn(MidiOutputDevice& device)
{
    auto* player = controller.getPlayer();
    if (player == nullptr)
        return;
    juce::MidiBuffer noteOffs;
    player->addOutputNoteOffs(noteOffs);
    for (const auto metadata : noteOffs)
        device.sendMessageNow(metadata.getMessage());
}
