#include "PlayerTestSupport.h"
#include "audio/JuceAudioSystem.h"
#include "recognition/GuitarAudioFixture.h"
#include "support/FakeMidiOutputDevice.h"
#include "support/OfflineAudioDevice.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
struct Played
{
    std::multiset<int> on, off;
};

Played notesOf(const std::vector<juce::MidiMessage>& messages)
{
    Played played;
    for (const auto& m : messages)
    {
        if (m.isNoteOn())
            played.on.insert(m.getNoteNumber());
        else if (m.isNoteOff(true))
            played.off.insert(m.getNoteNumber());
    }
    return played;
}
} // namespace

// Guitar audio through the offline device, the device-driven audio system, the player and the
// real recogniser: notes reach the MIDI output device, events and snapshots the observers.
TEST(PlayerEndToEnd, PlucksAndAStrumBecomeMidiEventsAndSnapshots)
{
    juce::MessageManager::getInstance();
    TactusEngine engine("");
    RecordingObserver observer;
    engine.addObserver(&observer);

    juce::String error;
    auto* system = new JuceAudioSystem(256, nullptr, error);
    auto* manager = system->getDeviceManager();
    manager->addAudioDeviceType(std::make_unique<OfflineAudioDeviceType>());
    manager->setCurrentAudioDeviceType("Offline", true);
    auto setup = manager->getAudioDeviceSetup();
    setup.inputDeviceName = setup.outputDeviceName = OfflineAudioDeviceType::deviceName;
    setup.sampleRate = 44100.0;
    setup.bufferSize = 256;
    setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
    setup.inputChannels.setRange(0, 2, true);
    setup.outputChannels.setRange(0, 2, true);
    ASSERT_EQ(manager->setAudioDeviceSetup(setup, true), juce::String());
    auto* device = dynamic_cast<OfflineAudioDevice*>(manager->getCurrentAudioDevice());
    ASSERT_NE(device, nullptr);

    ASSERT_EQ(engine.start(system), "");
    auto* player = engine.setTracking(10);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->getRecognitionProcessor(), nullptr);
    FakeMidiOutputDevice::Ptr output = new FakeMidiOutputDevice();
    engine.setMidiOutput(output.get());
    player->setMidiOutputEnabled(true);

    const double rate = 44100.0;
    std::vector<float> audio((size_t)(rate * 4.0), 0.0f);
    guitar_audio::addPluck(audio, rate, 0.2, 52, 0.3, 0.9);
    guitar_audio::addPluck(audio, rate, 1.2, 57, 0.3, 1.9);
    const int strum[] = {45, 52, 57}; // an A minor chord, low to high
    for (int i = 0; i < 3; ++i)
        guitar_audio::addPluck(audio, rate, 2.2 + 0.015 * i, strum[i], 0.2, 3.4);

    const int blocks = (int)(audio.size() / 256);
    device->runBlocks(blocks, [&](int, juce::int64 frame)
                      { return frame < (juce::int64)audio.size() ? audio[(size_t)frame] : 0.0f; });
    engine.processPendingEvents();

    const auto played = notesOf(output->takeSent());
    EXPECT_EQ(played.on.count(52), 2u);
    EXPECT_EQ(played.on.count(57), 2u);
    EXPECT_EQ(played.on.count(45), 1u);
    EXPECT_EQ(played.off.size(), played.on.size());

    ASSERT_FALSE(observer.events.empty());
    EXPECT_EQ(observer.events.front().kind, 6);
    int noteChanges = 0;
    for (size_t i = 0; i < observer.events.size(); ++i)
    {
        const auto& event = observer.events[i];
        EXPECT_EQ(event.actor, player);
        if (event.kind == 7)
        {
            // A block posts its note state before its note changes.
            EXPECT_EQ(observer.events[i - 1].kind, 6) << i;
            noteChanges += event.chord.notes.size();
        }
    }
    EXPECT_EQ(noteChanges, (int)(played.on.size() + played.off.size()));
    ASSERT_FALSE(observer.frames.empty());
    EXPECT_EQ(observer.frames.back().source, player);

    engine.removeObserver(&observer);
}
