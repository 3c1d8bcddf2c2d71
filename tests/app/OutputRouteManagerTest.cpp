/*
 * Drives an OutputRouteManager against a fake device provider and a test controller. It checks how
 * MIDI output routes are listed, chosen, stored in the project value "midioutputroute" and handed
 * to the audio side. The manager lists devices off the message thread and posts the result, so
 * each test builds it through RouteFixture::makeManager. The test then pumps the message loop with
 * pumpUntil until the first listing or a relisting has arrived. The fixture keeps a raw pointer
 * into the provider the manager owns. Tests use it to change the listed names, mark positions as
 * failing and read which positions were opened.
 */
#include "app/midiout/OutputRouteManager.h"
#include "ControllerTestSupport.h"
#include "support/FakeMidiOutputDevice.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <functional>

namespace
{
// Runs the message loop until the condition holds; false when it still does not
// after ten seconds.
bool pumpUntil(const std::function<bool()>& condition)
{
    // The deadline is taken once before the loop, so a condition that never holds ends the wait
    // instead of hanging the run.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        // Each round runs posted messages for up to 5 ms. A posted listing result can only take
        // effect here, so the condition is checked again after each round.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}

struct RouteFixture : ControllerFixture
{
    // Before the agreement: the controller runs its engine but makes no route manager of its own,
    // whose listing of the system's outputs would interfere.
    RouteFixture() { start(false); }

    // Any earlier manager is destroyed by the assignment below, together with the provider it
    // owned. provider is set first and stays valid only while the new manager lives.
    OutputRouteManager& makeManager(const juce::StringArray& names)
    {
        auto owned = std::make_unique<FakeMidiOutputDeviceProvider>(names);
        provider = owned.get();
        // Constructing the manager starts its first listing, which tests wait for through
        // isAwaitingFirstListing.
        manager = std::make_unique<OutputRouteManager>(*controller, std::move(owned));
        return *manager;
    }

    void waitForFirstListing()
    {
        // An ASSERT inside a void helper ends only this helper, not the calling test, so later
        // checks in the test still run after a timeout.
        ASSERT_TRUE(pumpUntil([this] { return !manager->isAwaitingFirstListing(); }));
    }

    juce::String storedRoute() { return controller->getProjectValue("midioutputroute", "<none>"); }
    // This is the device the manager passed on to the audio side, or null when no output is open.
    MidiOutputDevice* handedOver() const { return audio->output.get(); }

    FakeMidiOutputDeviceProvider* provider = nullptr;
    std::unique_ptr<OutputRouteManager> manager;
};

// Turns a braced list into a vector so EXPECT_EQ can compare it with getRoutes().
std::vector<MidiOutputRoute> route(std::initializer_list<MidiOutputRoute> routes)
{
    return routes;
}

// The first listing drops the names the manager treats as system synths, in either letter case,
// and the error entry. With nothing stored, the loopback port is chosen by default, opened once at
// position 2, stored by name and logged.
TEST(OutputRouteManager, firstListingSkipsSystemSynthsAndErrorsAndPicksTheLoopbackPort)
{
    RouteFixture f;
    auto& manager = f.makeManager({"Hardware Port", "Microsoft GS Wavetable Synth", "loopMIDI Port",
                                   "<error>", "MICROSOFT midi", "USB Out"});
    EXPECT_TRUE(manager.isAwaitingFirstListing());
    // Before the first listing there are no routes, so restoring fails and the current index is
    // -1.
    EXPECT_FALSE(manager.restoreRoute()); // no routes before the first listing
    EXPECT_EQ(manager.getCurrentRouteIndex(), -1);

    f.waitForFirstListing();
    // Positions count the skipped outputs too.
    EXPECT_EQ(
        manager.getRoutes(),
        route({{"No External Output", -1}, {"Hardware Port", 0}, {"loopMIDI Port", 2}, {"USB Out", 5}}));
    // Index 2 in the route list counts No External Output as 0 and Hardware Port as 1, while the
    // device position opened is also 2.
    EXPECT_EQ(manager.getCurrentRouteIndex(), 2);
    EXPECT_EQ(f.storedRoute(), "loopMIDI Port");
    EXPECT_EQ(f.provider->opened, std::vector<int>{2});
    EXPECT_EQ(f.handedOver(), f.provider->lastOpened.get());
    EXPECT_TRUE(f.logLines().contains("MIDI Output Route: loopMIDI Port"));
}

TEST(OutputRouteManager, theFirstListedPortThatMatchesAnyLoopbackPatternIsTheDefault)
{
    RouteFixture f;
    auto& manager = f.makeManager({});
    const struct
    {
        juce::StringArray names;
        const char* expected;
    } cases[] = {
        {{"Hardware Port", "loopMIDI Port"}, "loopMIDI Port"},
        {{"Port LoopBe 1", "Tonverra Virtual MIDI Out"}, "Port LoopBe 1"},
        {{"Hardware Port", "TONVERRA virtual midi out"}, "TONVERRA virtual midi out"},
        {{"Synth", "Midi Through Port-0"}, "Midi Through Port-0"},
        {{"Hardware Port", "USB Out"}, ""},
        {{}, ""},
    };
    for (const auto& c : cases)
    {
        // Positions here follow list order with nothing skipped, as a listing without system
        // synths would give.
        std::vector<MidiOutputRoute> routes{{"No External Output", -1}};
        for (int i = 0; i < c.names.size(); ++i)
            routes.push_back({c.names[i], i});
        // The cases show the rule. The first listed name that matches any loopback pattern wins,
        // and matching ignores letter case. When nothing matches, including the empty listing, the
        // result is an empty name.
        EXPECT_EQ(manager.findDefaultRoute(routes), c.expected) << c.names.joinIntoString(", ");
    }
}

// With only a skipped system synth listed, route 0 is chosen and stored by name, and nothing is
// opened or handed over.
TEST(OutputRouteManager, withoutAnyDeviceNoExternalOutputIsChosenAndStored)
{
    RouteFixture f;
    f.makeManager({"Microsoft GS Wavetable Synth"});
    f.waitForFirstListing();
    EXPECT_EQ(f.manager->getCurrentRouteIndex(), 0);
    EXPECT_EQ(f.storedRoute(), "No External Output");
    EXPECT_TRUE(f.provider->opened.empty());
    EXPECT_EQ(f.handedOver(), nullptr);
}

TEST(OutputRouteManager, aStoredRouteIsKeptOrFallsBackToNoOutputButIsNeverReplacedByTheDefault)
{
    const struct
    {
        const char* stored;
        int index;
        const char* storedAfter;
    } cases[] = {
        {"No External Output", 0, "No External Output"},
        {"USB Out", 2, "USB Out"},
        {"usb out", 0, "No External Output"}, // names compare exactly
        {"Unplugged Synth", 0, "No External Output"},
    };
    // Each case uses a fresh fixture because the stored value is read when the manager's first
    // listing completes. A stored name that does not match exactly falls back to index 0 and
    // stores No External Output. It is not replaced by the loopback default at index 1. The log
    // still shows the name that was stored.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        RouteFixture f;
        f.controller->setProjectValue("midioutputroute", c.stored);
        f.makeManager({"loopMIDI Port", "USB Out"});
        f.waitForFirstListing();
        EXPECT_EQ(f.manager->getCurrentRouteIndex(), c.index);
        EXPECT_EQ(f.storedRoute(), c.storedAfter);
        EXPECT_TRUE(f.logLines().contains(juce::String("MIDI Output Route: ") + c.stored));
    }
}

TEST(OutputRouteManager, choosingTheCurrentRouteAgainNeitherReopensNorStores)
{
    RouteFixture f;
    f.controller->setProjectValue("midioutputroute", "USB Out");
    f.makeManager({"loopMIDI Port", "USB Out"});
    f.waitForFirstListing();
    ASSERT_EQ(f.provider->opened.size(), 1u);

    // The marker shows whether a selection writes the project value. Choosing the current route
    // again leaves it untouched and opens nothing more.
    f.controller->setProjectValue("midioutputroute", "marker");
    EXPECT_TRUE(f.manager->selectRouteByName("USB Out"));
    EXPECT_EQ(f.provider->opened.size(), 1u);
    EXPECT_EQ(f.storedRoute(), "marker");

    // An unknown name returns false and leaves the current route at index 2.
    EXPECT_FALSE(f.manager->selectRouteByName("Nothing Of That Name"));
    EXPECT_EQ(f.manager->getCurrentRouteIndex(), 2);
}

TEST(OutputRouteManager, switchingOutputsEndsTheSoundingNotesOnTheOutputLetGo)
{
    RouteFixture f;
    f.controller->setProjectValue("midioutputroute", "loopMIDI Port");
    f.makeManager({"loopMIDI Port", "USB Out"});
    f.waitForFirstListing();
    FakeMidiOutputDevice::Ptr first = f.provider->lastOpened;
    ASSERT_NE(first, nullptr);

    // What the player's stream left on: two notes, one on another channel.
    auto& keys = f.controller->getPlayer()->getKeyboardState(true);
    // Notes left on in the player's keyboard state are what the manager ends on the output it
    // leaves. It sends one note-off per note with the note's channel kept. isNoteOff(true) also
    // accepts a note-on with velocity 0.
    keys.noteOn(1, 60, 1.0f);
    keys.noteOn(4, 72, 1.0f);

    EXPECT_TRUE(f.manager->selectRouteByName("USB Out"));
    EXPECT_EQ(f.handedOver(), f.provider->lastOpened.get());
    const auto sent = first->takeSent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[0].isNoteOff(true) && sent[0].getChannel() == 1 && sent[0].getNoteNumber() == 60);
    EXPECT_TRUE(sent[1].isNoteOff(true) && sent[1].getChannel() == 4 && sent[1].getNoteNumber() == 72);
    // The newly opened output receives nothing from the switch itself.
    EXPECT_TRUE(f.provider->lastOpened->takeSent().empty());

    // Leaving for no output ends them on the second output the same way.
    FakeMidiOutputDevice::Ptr second = f.provider->lastOpened;
    EXPECT_TRUE(f.manager->selectRouteByName("No External Output"));
    EXPECT_EQ(f.handedOver(), nullptr);
    EXPECT_EQ(second->takeSent().size(), 2u);
    EXPECT_EQ(f.storedRoute(), "No External Output");
}

TEST(OutputRouteManager, anOutputThatFailsToOpenStaysChosenWithoutADevice)
{
    RouteFixture f;
    f.controller->setProjectValue("midioutputroute", "No External Output");
    f.makeManager({"loopMIDI Port", "USB Out"});
    f.waitForFirstListing();
    // Position 1 is USB Out. Marking it failing makes its open give nothing, yet the route is
    // still selected and stored, with no device handed over.
    f.provider->failing.add(1);

    EXPECT_TRUE(f.manager->selectRouteByName("USB Out"));
    EXPECT_EQ(f.manager->getCurrentRouteIndex(), 2);
    EXPECT_EQ(f.storedRoute(), "USB Out");
    EXPECT_EQ(f.handedOver(), nullptr);
}

TEST(OutputRouteManager, aDeviceRemovedBetweenListingsFallsBackToNoOutputAndStaysUnchosen)
{
    RouteFixture f;
    f.controller->setProjectValue("midioutputroute", "USB Out");
    f.makeManager({"loopMIDI Port", "USB Out"});
    f.waitForFirstListing();
    FakeMidiOutputDevice::Ptr unplugged = f.provider->lastOpened;
    f.controller->getPlayer()->getKeyboardState(true).noteOn(1, 50, 1.0f);

    // Relisting without USB Out makes the manager fall back to index 0 and store No External
    // Output. It sends the one note-off for note 50 to the unplugged device before letting it go.
    f.provider->setNames({"loopMIDI Port"});
    ASSERT_TRUE(pumpUntil([&] { return f.manager->getRoutes().size() == 2; }));
    EXPECT_EQ(f.manager->getCurrentRouteIndex(), 0);
    EXPECT_EQ(f.storedRoute(), "No External Output");
    EXPECT_EQ(f.handedOver(), nullptr);
    EXPECT_EQ(unplugged->takeSent().size(), 1u);

    // Plugged in again, it is listed but not chosen again.
    f.provider->setNames({"loopMIDI Port", "USB Out"});
    // Three routes means USB Out is listed again. The current index staying 0 shows the fallback
    // is not undone by its return.
    ASSERT_TRUE(pumpUntil([&] { return f.manager->getRoutes().size() == 3; }));
    EXPECT_EQ(f.manager->getCurrentRouteIndex(), 0);

    // A name chosen from a list filled before the device went away selects
    // nothing.
    f.provider->setNames({"loopMIDI Port"});
    ASSERT_TRUE(pumpUntil([&] { return f.manager->getRoutes().size() == 2; }));
    EXPECT_FALSE(f.manager->selectRouteByName("USB Out"));
    EXPECT_EQ(f.manager->getCurrentRouteIndex(), 0);
}

TEST(OutputRouteManager, anOutputThatMovedSinceTheListingIsNotMistakenForAnother)
{
    RouteFixture f;
    f.controller->setProjectValue("midioutputroute", "No External Output");
    f.makeManager({"loopMIDI Port", "USB Out"});
    f.waitForFirstListing();

    // Since that listing the system's list changed: USB Out's old position now
    // holds another output.
    f.provider->setNames({"USB Out", "Other Synth"});
    // The selection tries USB Out at its old position 1, which the fake records. Because that
    // position now lists Other Synth, no device is handed over, though true is returned.
    EXPECT_TRUE(f.manager->selectRouteByName("USB Out"));
    EXPECT_EQ(f.provider->opened, std::vector<int>{1});
    EXPECT_EQ(f.handedOver(), nullptr) << "Other Synth must not be opened in its place";

    // The listing that selection asked for finds it at its new position and opens
    // it there.
    ASSERT_TRUE(pumpUntil([&] { return f.handedOver() != nullptr; }));
    // Position 0 is where the relisting found USB Out, so the second open goes there.
    EXPECT_EQ(f.provider->opened, (std::vector<int>{1, 0}));
    EXPECT_EQ(f.storedRoute(), "USB Out");
}

TEST(OutputRouteManager, aListingThatFinishesAfterTheManagerIsGoneIsDropped)
{
    RouteFixture f;
    // Twenty rounds with waits of 0, 1 and 2 ms, from round % 3, move the moment of deletion
    // relative to the posted rebuild.
    for (int round = 0; round < 20; ++round)
    {
        f.makeManager({"loopMIDI Port"});
        // Let the device thread finish and post its rebuild, then delete the
        // manager before it runs.
        while (f.provider->getListingCount() == 0)
            juce::Thread::sleep(1);
        juce::Thread::sleep(round % 3);
        f.manager.reset();
        // This runs any rebuild already posted, after its manager is gone.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }
    // Reaching here is the check: a late listing that touched its deleted manager would crash the run.
}
TEST(OutputRouteManager, theStandaloneServiceStartMakesOneAndShutdownDeletesIt)
{
    // With the default start, the controller makes its own route manager and no plug-in MIDI mode.
    // Calling startServices again keeps the same manager, and shutdown deletes it. The start is
    // logged once and the destruction is logged.
    ControllerFixture f;
    f.start();
    auto* manager = f.controller->getOutputRouteManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(f.controller->getPluginMidiMode(), nullptr);
    f.controller->startServices();
    EXPECT_EQ(f.controller->getOutputRouteManager(), manager);

    f.controller->shutdown();
    EXPECT_EQ(f.controller->getOutputRouteManager(), nullptr);
    const auto lines = f.logLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), juce::String("Starting MIDI Output Manager")), 1);
    EXPECT_GE(lines.indexOf("Destroying Output Route Manager"), 0);
}
} // namespace
