#include "PlayerTestSupport.h"
#include "audio/JuceAudioSystem.h"
#include "recognition/GuitarAudioFixture.h"
#include "recognition/KnownTake.h"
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

// The program's device-driven audio system on the offline device at a buffer size, with an engine that
// tracks a guitar and sends to a fake MIDI output.
struct OfflineProgram
{
    explicit OfflineProgram(int bufferSize)
    {
        juce::MessageManager::getInstance();
        engine.addObserver(&observer);
        juce::String error;
        auto* system = new JuceAudioSystem(256, nullptr, error);
        auto* manager = system->getDeviceManager();
        manager->addAudioDeviceType(std::make_unique<OfflineAudioDeviceType>());
        manager->setCurrentAudioDeviceType("Offline", true);
        auto setup = manager->getAudioDeviceSetup();
        setup.inputDeviceName = setup.outputDeviceName = OfflineAudioDeviceType::deviceName;
        setup.sampleRate = 44100.0;
        setup.bufferSize = bufferSize;
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
        setup.inputChannels.setRange(0, 2, true);
        setup.outputChannels.setRange(0, 2, true);
        EXPECT_EQ(manager->setAudioDeviceSetup(setup, true), juce::String());
        device = dynamic_cast<OfflineAudioDevice*>(manager->getCurrentAudioDevice());
        EXPECT_EQ(engine.start(system), "");
        player = engine.setTracking(10);
        engine.setMidiOutput(output.get());
        if (player != nullptr)
            player->setMidiOutputEnabled(true);
    }
    ~OfflineProgram() { engine.removeObserver(&observer); }

    bool ready() const { return device != nullptr && player != nullptr && player->getRecognitionProcessor(); }

    TactusEngine engine{""};
    RecordingObserver observer;
    OfflineAudioDevice* device = nullptr;
    TactusPlayer* player = nullptr;
    FakeMidiOutputDevice::Ptr output = new FakeMidiOutputDevice();
};
} // namespace

// Guitar audio through the offline device, the device-driven audio system, the player and the
// real recogniser: notes reach the MIDI output device, events and snapshots the observers.
TEST(PlayerEndToEnd, PlucksAndAStrumBecomeMidiEventsAndSnapshots)
{
    OfflineProgram program(256);
    ASSERT_TRUE(program.ready());
    auto& engine = program.engine;
    auto& observer = program.observer;
    auto* device = program.device;
    auto* player = program.player;
    auto& output = program.output;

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
}

// A sound card's buffer of any size gives the notes that 256 samples give, in the same order, each less
// than the larger of the two buffers away (the notes leave at the start of the buffer they were found in).
TEST(PlayerEndToEnd, SameNotesInTheSameOrderAtEveryBufferSize)
{
    const auto audio = known_take::render(44100.0);
    std::vector<known_take::TimedNote> reference;
    for (int bufferSize : {256, 64, 512, 1024, 4096})
    {
        SCOPED_TRACE(bufferSize);
        OfflineProgram program(bufferSize);
        ASSERT_TRUE(program.ready());
        std::vector<known_take::TimedNote> notes;
        for (size_t at = 0; at < audio.size(); at += (size_t)bufferSize)
        {
            program.device->runBlocks(
                1, [&](int, juce::int64 frame)
                { return frame < (juce::int64)audio.size() ? audio[(size_t)frame] : 0.0f; });
            for (const auto& m : program.output->takeSent())
                if (m.isNoteOnOrOff())
                    notes.push_back({(double)at / 44100.0, m.getNoteNumber(), m.isNoteOn()});
        }
        if (reference.empty())
        {
            reference = notes;
            EXPECT_GE(known_take::accuracyOf(reference).recall, 0.7);
        }
        EXPECT_EQ(known_take::differenceOf(reference, notes, std::max(bufferSize, 256) / 44100.0), "");
    }
}
