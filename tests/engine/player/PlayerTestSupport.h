/*
 * Test doubles and a fixture for driving the player without real devices or plug-ins.
 * FakeAudioSystem prepares each client at its rate with 256-sample blocks and records the MIDI
 * sent through it. FakeRecogniser turns scripted MIDI into queued notes and one chord per block.
 * FakePlugin applies a gain and an offset to its audio. EngineFixture sets a FakeRecogniser
 * factory and a RecordingObserver before starting the engine on a FakeAudioSystem, handing that
 * system over while keeping a raw pointer to it. runBlock then pushes one constant stereo block
 * through the player on a separate thread.
 */
#pragma once

#include "audio/InternalAudioSystem.h"
#include "engine/EngineEvent.h"
#include "engine/TactusEngine.h"
#include "engine/TactusPlayer.h"
#include "hosting/VSTHostProcessor.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// A host-fed audio system: prepares clients at its rate and records what is sent through it.
class FakeAudioSystem : public AudioSystem
{
public:
    // A test that passes deleted can see the system being destroyed after the engine has taken
    // ownership; null means nothing is reported.
    explicit FakeAudioSystem(int rate = 44100, bool* deleted = nullptr) : rate(rate), deleted(deleted) {}
    ~FakeAudioSystem() override
    {
        if (deleted != nullptr)
            *deleted = true;
    }

    InternalAudioSystem* getInternalAudioSystem() override { return nullptr; }
    float getCpuLoad() override { return 0.0f; }
    int getSampleRate(bool) override { return rate; }
    int getBlockSize(bool) override { return 256; }
    // The client is prepared before it is recorded, with the same rate and block size the getters
    // report.
    void addClient(Processor2* client) override
    {
        client->prepareToPlay(rate, 256);
        clients.push_back(client);
    }
    void removeClient(Processor2* client) override
    {
        // Erase-remove drops every copy of the client, and removing a client that was never added
        // changes nothing.
        clients.erase(std::remove(clients.begin(), clients.end(), client), clients.end());
    }
    // Messages are kept in the order they were sent and are never cleared.
    void sendMidiNow(const juce::MidiMessage& message) override { sent.push_back(message); }
    void setMidiOutput(MidiOutputDevice::Ptr device) override { output = device; }

    int rate;
    bool* deleted;
    std::vector<Processor2*> clients;
    std::vector<juce::MidiMessage> sent;
    MidiOutputDevice::Ptr output;
};

// The same owning its devices (it answers as the device owner; no devices are opened).
class FakeDeviceAudioSystem : public InternalAudioSystem
{
public:
    float getCpuLoad() override { return 0.0f; }
    int getSampleRate(bool) override { return 44100; }
    int getBlockSize(bool) override { return 256; }
    // The client is prepared but not kept, so removeClient has nothing to undo.
    void addClient(Processor2* client) override { client->prepareToPlay(44100, 256); }
    void removeClient(Processor2*) override {}
    void sendMidiNow(const juce::MidiMessage&) override {}
    void setMidiOutput(MidiOutputDevice::Ptr device) override { output = device; }
    juce::AudioDeviceManager* getDeviceManager() override { return nullptr; }
    void setBlockSize(int) override {}
    int getDefaultBlockSize() override { return 256; }
    bool hasSeparateInputAndOutput() override { return false; }
    juce::String getLastError() override { return {}; }
    int getNumActiveChannels(bool) override { return 2; }

    MidiOutputDevice::Ptr output;
};

// A recogniser whose output the test scripts: each block adds the scripted MIDI and queues the
// scripted chords; it keeps the mono input it was given and its three carried settings.
class FakeRecogniser : public RecognitionProcessor
{
public:
    FakeRecogniser(int kind, int rate) : kind(kind), rate(rate) {}

    // Copies the mono input into lastInput, then appends the script to midi without shifting its
    // times. Every note-on or note-off in midi becomes a queued note, including events the caller
    // already put there. Its fret is the note number minus 40 (note 50 gives fret 10), and a
    // note-off gets velocity 0. Each call also queues one chord whose time is the block count, so
    // the first block gives 1, and the call returns true.
    bool processBlock(const float* samples, int numSamples, juce::MidiBuffer& midi, NoteState&) override
    {
        lastInput.assign(samples, samples + numSamples);
        midi.addEvents(script, 0, -1, 0);
        for (const auto metadata : midi)
        {
            const auto m = metadata.getMessage();
            if (m.isNoteOnOrOff())
            {
                TabNote note;
                note.fret = (uint8_t)(m.getNoteNumber() - 40);
                note.velocity = m.isNoteOn() ? m.getVelocity() : 0;
                noteEventQueue.forcePush(note);
            }
        }
        TabChord state;
        state.time = ++blocks;
        chordQueue.forcePush(state);
        return true;
    }

    // Only the first open note of the returned tuning is set; the rest keep their defaults.
    Tuning setLowestNote(int note) override
    {
        lowest = note;
        Tuning t;
        t.openNotes[0] = (uint8_t)note;
        return t;
    }
    void setPolyphony(int value) override { polyphony = value; }
    void setSpectrumMode(int mode) override { spectrumMode = mode; }
    void setSensitivity(float value) override { sensitivity = value; }
    // Layout is polyphony, then spectrumMode, then sensitivity: 2 * sizeof(int) + sizeof(float)
    // bytes, which is 12 with 4-byte int and float.
    bool saveState(juce::MemoryBlock& state) override
    {
        state.reset();
        state.append(&polyphony, sizeof(int));
        state.append(&spectrumMode, sizeof(int));
        state.append(&sensitivity, sizeof(float));
        return true;
    }
    void restoreState(const juce::MemoryBlock& state) override
    {
        // A block of any other size is ignored and the current settings stay.
        if (state.getSize() != 2 * sizeof(int) + sizeof(float))
            return;
        state.copyTo(&polyphony, 0, sizeof(int));
        state.copyTo(&spectrumMode, sizeof(int), sizeof(int));
        state.copyTo(&sensitivity, 2 * sizeof(int), sizeof(float));
    }

    int kind, rate;
    int lowest = 0, polyphony = 6, spectrumMode = 0, blocks = 0;
    float sensitivity = 0.5f;
    juce::MidiBuffer script;
    std::vector<float> lastInput;
};

// Keeps what the engine tells it.
class RecordingObserver : public TactusEngineObserver
{
public:
    void message(int level, const juce::String& text) override
    {
        const std::lock_guard<std::mutex> l(mutex);
        // Entries read as the level, a space and the text, e.g. "2 hello".
        messages.add(juce::String(level) + " " + text);
    }
    void engineEvent(const EngineEvent& event) override { events.push_back(event); }
    void frameAnalysed(const NoteState& frame) override { frames.push_back(frame); }
    void positionChanged(int ms) override { positions.push_back(ms); }

    std::mutex mutex;
    juce::StringArray messages;
    std::vector<EngineEvent> events;
    std::vector<NoteState> frames;
    std::vector<int> positions;
};

// A stereo plug-in that answers every block with out = in * inputGain + constant and keeps the MIDI
// it was given (without the bend-range announcement of the host adapter).
class FakePlugin : public juce::AudioPluginInstance
{
public:
    FakePlugin(float inputGain, float constant)
        : juce::AudioPluginInstance(BusesProperties()
                                        .withInput("In", juce::AudioChannelSet::stereo())
                                        .withOutput("Out", juce::AudioChannelSet::stereo())),
          inputGain(inputGain), constant(constant)
    {
    }

    // Each sample becomes in * inputGain + constant, so gain 1 and constant 0 pass audio through,
    // and gain 0 with constant 0.5 gives 0.5 everywhere. received holds only the last block's
    // MIDI.
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample(c, i, buffer.getSample(c, i) * inputGain + constant);
        received.clear();
        for (const auto metadata : midi)
        {
            const auto m = metadata.getMessage();
            // Controllers 101 and 100 select a registered parameter and controller 6 sets its
            // data, which is how a pitch-bend range is announced under MIDI; those are left out.
            if (!(m.isController() && (m.getControllerNumber() == 100 || m.getControllerNumber() == 101 ||
                                       m.getControllerNumber() == 6)))
                received.push_back(m);
        }
    }

    void fillInPluginDescription(juce::PluginDescription& d) const override { d.name = "Fake"; }
    const juce::String getName() const override { return "Fake"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

    float inputGain, constant;
    std::vector<juce::MidiMessage> received;
};

// An engine on a host-fed audio system whose player makes FakeRecognisers.
struct EngineFixture
{
    EngineFixture(int rate = 44100)
    {
        // Creates the message manager before the engine is built.
        juce::MessageManager::getInstance();
        engine = std::make_unique<TactusEngine>("");
        player = engine->getPlayer();
        player->setRecogniserFactory(
            [this](int kind, int sampleRate)
            {
                // Every recogniser made is kept in made, so a test can still reach one that the
                // player has since replaced.
                made.push_back(new FakeRecogniser(kind, sampleRate));
                return made.back();
            });
        engine->addObserver(&observer);
        auto owned = std::make_unique<FakeAudioSystem>(rate);
        // The raw pointer is taken before ownership is released to the engine.
        audio = owned.get();
        engine->start(owned.release());
    }
    // observer is declared after engine, so it is destroyed first; removing it here, before any
    // member is destroyed, keeps the engine from holding a destroyed observer.
    ~EngineFixture() { engine->removeObserver(&observer); }

    // Installs a built-in processor of instance in the player's instrument or effect slot as the plug-in
    // manager does: prepared for the audio system first, since a block never prepares it.
    VSTHostProcessor::Ptr install(bool instrument, juce::AudioPluginInstance* instance, int bendRange = 12)
    {
        auto processor = VSTHostProcessor::create(instance, true, false);
        processor->prepareAhead(audio->rate, audio->getBlockSize(false));
        return player->getHost(instrument).setProcessor(processor, bendRange);
    }

    FakeRecogniser* recogniser() const
    {
        // Null when the player has no recogniser or its recogniser is not a FakeRecogniser.
        return dynamic_cast<FakeRecogniser*>(player->getRecognitionProcessor().get());
    }

    // Runs one block of a constant stereo input on a thread other than the message thread, so that
    // posts land in the queues of the audio side.
    void runBlock(juce::MidiBuffer& midi, int numSamples = 256, float left = 0.25f, float right = 0.75f,
                  int numInputs = 2, int numOutputs = 2)
    {
        // Two input channels are always filled; numInputs only tells the player how many to read.
        inputs.assign(2, std::vector<float>((size_t)numSamples));
        std::fill(inputs[0].begin(), inputs[0].end(), left);
        std::fill(inputs[1].begin(), inputs[1].end(), right);
        // Outputs are prefilled with 9.0, so any sample the player leaves unwritten stands out.
        outputs.assign((size_t)numOutputs, std::vector<float>((size_t)numSamples, 9.0f));
        const float* in[2] = {inputs[0].data(), inputs[1].data()};
        std::vector<float*> out;
        for (auto& channel : outputs)
            out.push_back(channel.data());
        // The thread is joined before returning, so outputs and midi are complete when runBlock
        // ends.
        std::thread audioThread(
            [&] { player->processFloat(in, numInputs, out.data(), numOutputs, numSamples, midi); });
        audioThread.join();
    }

    std::vector<RecognitionProcessor::Ptr> made;
    std::unique_ptr<TactusEngine> engine;
    TactusPlayer* player = nullptr;
    FakeAudioSystem* audio = nullptr;
    RecordingObserver observer;
    std::vector<std::vector<float>> inputs, outputs;
};
