#include "ControllerTestSupport.h"

#include "core/ProductInfo.h"
#include "engine/TactusEngine.h"
#include "engine/TactusPlayer.h"
#include "hosting/PluginManager.h"
#include "instruments/SamplerSynth.h"
#include "instruments/TestPianoPlugin.h"
#include "plugin/ExternalAudioSystem.h"
#include "recognition/GuitarAudioFixture.h"
#include "support/FakeMidiOutputDevice.h"
#include "support/OfflineAudioDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <thread>

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 256;

double frequencyOf(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// Magnitude of one frequency over a stretch of the signal (Goertzel), per sample.
double energyAt(const std::vector<float>& x, double frequency, double fromSeconds, double toSeconds)
{
    const size_t from = (size_t)(fromSeconds * rate), to = std::min(x.size(), (size_t)(toSeconds * rate));
    const double w = 2.0 * juce::MathConstants<double>::pi * frequency / rate;
    const double coefficient = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        const double s = x[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return std::sqrt(std::max(0.0, power)) / (double)std::max<size_t>(1, to - from);
}

// Waits until the built-in piano of the controller's instrument manager has its bank.
bool pianoLoaded(TonverraInterface& controller)
{
    auto* manager = controller.getInstrumentManager();
    auto* piano = manager != nullptr ? dynamic_cast<TestPianoPlugin*>(manager->getBuiltins()[0]) : nullptr;
    if (piano == nullptr)
        return false;
    for (int waited = 0; piano->isLoading() && waited < 60000; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !piano->isLoading();
}

// The bank the built-in piano of the controller's instrument manager plays.
const SampleBank* pianoBank(TonverraInterface& controller)
{
    auto* piano = dynamic_cast<TestPianoPlugin*>(controller.getInstrumentManager()->getBuiltins()[0]);
    auto processor = piano != nullptr ? piano->createProcessor() : nullptr;
    auto* sampler =
        processor != nullptr ? dynamic_cast<SamplerSynth*>(processor->getPluginInstance()) : nullptr;
    return sampler != nullptr ? sampler->getSampleBank() : nullptr;
}

// Opens the offline device on the device manager of the controller's device-driven audio system.
OfflineAudioDevice* openOfflineDevice(TonverraInterface& controller)
{
    auto* manager = controller.getEngine()->getDeviceManager();
    if (manager == nullptr)
        return nullptr;
    return ::openOfflineDevice(*manager, rate, blockSize);
}

// A standalone controller that made its own device-driven audio system, run on the offline device with
// no sound card: the guitar's notes come out of the Test Piano.
TEST(ControllerEndToEnd, StandaloneOnTheOfflineDevicePlaysTheRecognisedNotesOnTheTestPiano)
{
    ControllerFixture f;
    auto& c = *f.controller;
    c.getGlobalSettings().setValue("eula-standalone", "1.0.0");
    c.initialise("Standalone", nullptr);
    ASSERT_TRUE(c.getEngine()->getAudioSystem()->getInternalAudioSystem() != nullptr);
    auto* device = openOfflineDevice(c);
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(pianoLoaded(c));

    std::vector<float> guitar((size_t)(rate * 3.5), 0.0f);
    guitar_audio::addPluck(guitar, rate, 0.2, 52, 0.3, 1.2);
    guitar_audio::addPluck(guitar, rate, 1.6, 57, 0.3, 2.6);
    device->runBlocks((int)(guitar.size() / blockSize), [&](int, juce::int64 frame)
                      { return frame < (juce::int64)guitar.size() ? guitar[(size_t)frame] : 0.0f; });
    c.update();

    // The Test Piano sounds every note at its own pitch.
    const auto& out = device->captured[0];
    const double e = frequencyOf(52), a = frequencyOf(57);
    EXPECT_LT(energyAt(out, e, 0.0, 0.2) + energyAt(out, a, 0.0, 0.2), 1e-6); // nothing before the pluck
    const double firstE = energyAt(out, e, 0.45, 1.15), firstA = energyAt(out, a, 0.45, 1.15);
    const double secondE = energyAt(out, e, 1.85, 2.55), secondA = energyAt(out, a, 1.85, 2.55);
    EXPECT_GT(firstE, 1e-4);
    EXPECT_GT(firstE, 4.0 * firstA);
    EXPECT_GT(secondA, 1e-4);
    EXPECT_GT(secondA, 4.0 * secondE);

    c.shutdown();
    expectLinesInOrder(f.logLines(),
                       {"Create Audio System", "Start Tactus Engine", "Starting MIDI Output Manager",
                        "Starting Instrument Manager", "Loaded instrument: Test Piano (Built-in)", "Init End",
                        "Destroying Tactus Engine", "Exit End"});
    // The device chosen while running is what the next start opens.
    const auto saved = c.getGlobalSettings().getXmlValue("audiosystem");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->getStringAttribute("deviceType"), "Offline");
    EXPECT_EQ(saved->getStringAttribute("audioOutputDeviceName"), OfflineAudioDeviceType::deviceName);
}

// Records what the player's chain passes on to the hosted instrument and passes it on unchanged.
struct MidiTap : MidiProcessor
{
    void processMidi(juce::MidiBuffer& in, juce::MidiBuffer& out, float blockMs) override
    {
        for (const auto event : in)
            seen.push_back(event.getMessage());
        MidiProcessor::processMidi(in, out, blockMs);
    }
    std::vector<juce::MidiMessage> seen; // written on the audio thread, read once the blocks are done
};

// Counts note-ons, note-offs (by note) and all-notes-off (by channel); other messages are ignored.
std::map<juce::String, int> countPlayed(const std::vector<juce::MidiMessage>& messages)
{
    std::map<juce::String, int> counts;
    for (const auto& m : messages)
    {
        if (m.isNoteOn())
            ++counts["on " + juce::String(m.getNoteNumber())];
        else if (m.isNoteOff())
            ++counts["off " + juce::String(m.getNoteNumber())];
        else if (m.isControllerOfType(123))
            ++counts["all off " + juce::String(m.getChannel())];
    }
    return counts;
}

// What the interface plays (a note button, the all-notes-off of a pitch shift) reaches the MIDI output
// device once and the instrument once, shifted like every note the player passes on.
TEST(ControllerEndToEnd, StandaloneSendsWhatTheInterfacePlaysToTheMidiOutputOnce)
{
    ControllerFixture f;
    auto& c = *f.controller;
    c.getGlobalSettings().setValue("eula-standalone", "1.0.0");
    c.initialise("Standalone", nullptr);
    auto* device = openOfflineDevice(c);
    ASSERT_NE(device, nullptr);
    FakeMidiOutputDevice::Ptr output = new FakeMidiOutputDevice();
    c.setMidiOutputDevice(output.get());
    juce::ReferenceCountedObjectPtr<MidiTap> tap = new MidiTap();
    c.getPlayer()->setMidiProcessor(tap.get(), 0);
    const auto silence = [](int, juce::int64)
    {
        return 0.0f;
    };
    device->runBlocks(4, silence);
    output->takeSent();
    tap->seen.clear();

    c.playNote(60, 63);
    c.playNote(60, 0);
    device->runBlocks(2, silence);
    c.setPitchShift(12);
    c.playNote(62, 63);
    device->runBlocks(2, silence);

    std::map<juce::String, int> expected{{"on 60", 1}, {"off 60", 1}, {"on 74", 1}};
    for (int channel = 1; channel <= 16; ++channel)
        expected["all off " + juce::String(channel)] = 1;
    EXPECT_EQ(countPlayed(output->takeSent()), expected);
    EXPECT_EQ(countPlayed(tap->seen), expected);

    c.getPlayer()->setMidiProcessor(nullptr, 0);
}

// One plug-in instance in a host: its controller on the host-fed audio system, fed block by block.
struct PluginInstance
{
    PluginInstance(int index, std::function<void(TonverraInterface&)> project = {})
        : controller(std::make_unique<TonverraInterface>(10, "1.0.0", "VST", TonverraInterface::Shell::plugin,
                                                         "Test Host"))
    {
        controller->setInstanceIndex(index);
        controller->getGlobalSettings().setValue("eula-plugin", "1.0.0");
        if (project)
            project(*controller);
        audio = new ExternalAudioSystem();
        controller->initialise("VST (" + juce::String(index + 1) + ")", audio);
        audio->prepare((int)rate, blockSize);
    }

    ~PluginInstance() { controller->shutdown(); }

    // One host block of the guitar signal from the given sample on; note-ons and the left output are
    // collected.
    void block(const std::vector<float>& guitar, size_t at)
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample(ch, i, at + (size_t)i < guitar.size() ? guitar[at + (size_t)i] : 0.0f);
        juce::MidiBuffer midi;
        audio->processBlock(buffer, midi);
        played.insert(played.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + blockSize);
        for (const auto event : midi)
            if (event.getMessage().isNoteOn())
                notesOn.insert(event.getMessage().getNoteNumber());
    }

    std::unique_ptr<TonverraInterface> controller;
    ExternalAudioSystem* audio = nullptr; // owned by the controller's engine
    std::multiset<int> notesOn;
    std::vector<float> played;
};

void runSideBySide(std::vector<PluginInstance*> instances, const std::vector<float>& guitar)
{
    for (size_t at = 0; at < guitar.size(); at += blockSize)
        for (auto* instance : instances)
            instance->block(guitar, at);
}

// Two instances in one host process, blocks interleaved on one processing thread: each plays through
// its own engine, settings and managers, and one going away leaves the other running.
TEST(ControllerEndToEnd, TwoPluginInstancesRunSideBySideWithTheirOwnState)
{
    TemporaryHome home;
    juce::MessageManager::getInstance();
    auto first = std::make_unique<PluginInstance>(0, [](TonverraInterface& c)
                                                  { c.setProjectValue("pitchshift", 12); });
    PluginInstance second(1);
    auto& a = *first->controller;
    auto& b = *second.controller;

    EXPECT_EQ(a.getInstanceName(), "Tonverra #1");
    EXPECT_EQ(b.getInstanceName(), "Tonverra #2");
    EXPECT_NE(a.getEngine(), b.getEngine());
    EXPECT_NE(a.getPlayer(), b.getPlayer());
    EXPECT_NE(a.getPluginMidiMode(), b.getPluginMidiMode());
    EXPECT_NE(a.getInstrumentManager(), b.getInstrumentManager());
    EXPECT_NE(a.getHostedProcessor(true), b.getHostedProcessor(true));
    EXPECT_EQ(a.getProjectValue("pitchshift", {}), "12");
    EXPECT_EQ(b.getProjectValue("pitchshift", {}), "0");

    std::vector<float> guitar((size_t)(rate * 1.5), 0.0f);
    guitar_audio::addPluck(guitar, rate, 0.1, 52, 0.3, 1.0);
    runSideBySide({first.get(), &second}, guitar);
    EXPECT_EQ(first->notesOn, std::multiset<int>({64})); // an octave up in the first only
    EXPECT_EQ(second.notesOn, std::multiset<int>({52}));

    // A change in one reaches only that one.
    b.setPitchShift(-12);
    EXPECT_EQ(a.getProjectValue("pitchshift", {}), "12");
    first->notesOn.clear();
    second.notesOn.clear();
    runSideBySide({first.get(), &second}, guitar);
    EXPECT_EQ(first->notesOn, std::multiset<int>({64}));
    EXPECT_EQ(second.notesOn, std::multiset<int>({40}));

    first.reset();
    second.notesOn.clear();
    runSideBySide({&second}, guitar);
    EXPECT_EQ(second.notesOn, std::multiset<int>({40}));
    EXPECT_TRUE(b.isInitialised());

    // Both instances write the one log of the wrapper type.
    juce::StringArray log;
    log.addLines(home.logFile("VST").loadFileAsString());
    EXPECT_TRUE(log.contains("Tonverra 1.0.0 - VST (1) " + getWordSizeText()));
    EXPECT_TRUE(log.contains("Tonverra 1.0.0 - VST (2) " + getWordSizeText()));
}

// Two instances in one host process play one decoded piano bank; the one left when the other goes
// still plays it.
TEST(ControllerEndToEnd, TwoPluginInstancesPlayOnePianoBankThatStaysWithTheLastOne)
{
    TemporaryHome home;
    juce::MessageManager::getInstance();
    auto first = std::make_unique<PluginInstance>(0);
    PluginInstance second(1);
    ASSERT_TRUE(pianoLoaded(*first->controller));
    ASSERT_TRUE(pianoLoaded(*second.controller));
    ASSERT_NE(pianoBank(*first->controller), nullptr);
    EXPECT_EQ(pianoBank(*first->controller), pianoBank(*second.controller));

    first.reset();
    std::vector<float> guitar((size_t)(rate * 1.5), 0.0f);
    guitar_audio::addPluck(guitar, rate, 0.1, 52, 0.3, 1.0);
    runSideBySide({&second}, guitar);
    EXPECT_EQ(second.notesOn, std::multiset<int>({52}));
    const double e = frequencyOf(52);
    EXPECT_GT(energyAt(second.played, e, 0.35, 1.0), 1e-4);
    EXPECT_GT(energyAt(second.played, e, 0.35, 1.0),
              4.0 * energyAt(second.played, frequencyOf(57), 0.35, 1.0));
}
} // namespace
