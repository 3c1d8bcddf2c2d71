// A framework processor served by the plug-in's wrapper, loaded and run through the program's
// own VST host.

#include "PluginTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <mutex>
#include <thread>

TEST(VSTWrapper, RecordAndAnswersComeFromTheProcessorAndItsCharacteristics)
{
    VSTModule::Ptr module;
    auto effect = openEffect(testProcessorFile, module);
    ASSERT_NE(effect, nullptr);
    const AEffect& record = *effect->get();
    EXPECT_EQ(record.numInputs, 2);
    EXPECT_EQ(record.numOutputs, 2);
    EXPECT_EQ(record.numPrograms, 1);
    EXPECT_EQ(record.numParams, 1);
    EXPECT_EQ(record.flags,
              effFlagsHasEditor | effFlagsCanReplacing | effFlagsProgramChunks | effFlagsNoSoundInStop);
    EXPECT_EQ(record.uniqueID, ('T' << 24) | ('n' << 16) | ('P' << 8) | 'r');
    EXPECT_EQ(record.version, 100);
    EXPECT_EQ(record.initialDelay, 0);

    EXPECT_EQ(effect->getText(effGetEffectName), "TN Test Processor");
    EXPECT_EQ(effect->getText(effGetProductString), "TN Test Processor");
    EXPECT_EQ(effect->getText(effGetVendorString), "Quorvane");
    EXPECT_EQ(effect->dispatch(effGetVendorVersion), 100);
    EXPECT_EQ(effect->dispatch(effGetPlugCategory), kPlugCategUnknown);
    EXPECT_EQ(effect->getText(effGetProgramName), "Default");

    const struct
    {
        const char* query;
        int answer;
    } canDo[] = {{"receiveVstEvents", 1},
                 {"receiveVstMidiEvent", 1},
                 {"receiveVstMidiEvents", 1},
                 {"sendVstEvents", 1},
                 {"sendVstMidiEvent", 1},
                 {"sendVstMidiEvents", 1},
                 {"receiveVstTimeInfo", 1},
                 {"conformsToWindowRules", 1},
                 {"bypass", 1},
                 {"openCloseAnyThread", -1},
                 {"offline", 0},
                 {"ReceiveVstEvents", 0}};
    for (const auto& c : canDo)
        EXPECT_EQ(effect->canDo(c.query), c.answer) << c.query;

    ERect* rect = nullptr;
    EXPECT_EQ(effect->dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right, 300);
    EXPECT_EQ(rect->bottom, 150);
}

TEST(VSTWrapper, ProcessesMidiBothWaysAndReportsAutomation)
{
    auto instance = createInstance(testProcessorFile, 48000.0, 64);
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(instance->acceptsMidi());
    EXPECT_TRUE(instance->producesMidi());
    auto* gain = instance->getParameters()[0];
    EXPECT_EQ(gain->getName(32), "Gain");

    struct Watcher : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged(int, float value) override { values.push_back(value); }
        void parameterGestureChanged(int, bool) override {}
        std::vector<float> values;
    } watcher;
    gain->addListener(&watcher);

    instance->prepareToPlay(48000.0, 64);
    auto buffer = constantBlock(64, 0.25f);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 7);
    instance->processBlock(buffer, midi);
    EXPECT_FLOAT_EQ(buffer.getSample(0, 0), 0.25f); // gain 0.5 is unity
    auto events = midiEvents(midi);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].first, 7);
    EXPECT_TRUE(events[0].second.isNoteOn());
    EXPECT_EQ(events[1].first, 63);
    EXPECT_TRUE(events[1].second.isControllerOfType(20));
    EXPECT_TRUE(watcher.values.empty());

    // The host's parameter, set from its user-interface thread, reaches the processor without coming
    // back as automation.
    std::thread([gain] { gain->setValue(0.25f); }).join();
    EXPECT_FLOAT_EQ(gain->getValue(), 0.25f);
    // The plug-in's loop applies it within a pass, however busy the process: blocks follow until it has.
    for (int tries = 0; tries < 500; ++tries)
    {
        buffer = constantBlock(64, 1.0f);
        midi.clear();
        instance->processBlock(buffer, midi);
        if (buffer.getSample(1, 30) == 0.5f)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FLOAT_EQ(buffer.getSample(1, 30), 0.5f);
    EXPECT_TRUE(watcher.values.empty());

    // The processor's own change reaches the host as automation.
    midi.clear();
    midi.addEvent(juce::MidiMessage::noteOn(1, 100, (juce::uint8)100), 0);
    instance->processBlock(buffer, midi);
    ASSERT_EQ(watcher.values.size(), 1u);
    EXPECT_FLOAT_EQ(watcher.values[0], 1.0f);
    gain->removeListener(&watcher);

    // A longer block than prepared is processed in pieces, its MIDI at the right places.
    buffer = constantBlock(150, 0.5f);
    midi.clear();
    midi.addEvent(juce::MidiMessage::noteOff(1, 60), 130);
    instance->processBlock(buffer, midi);
    EXPECT_FLOAT_EQ(buffer.getSample(0, 149), 1.0f);
    events = midiEvents(midi);
    ASSERT_EQ(events.size(), 4u); // one controller per piece, the note-off in the third
    EXPECT_EQ(events[0].first, 63);
    EXPECT_EQ(events[1].first, 127);
    EXPECT_EQ(events[2].first, 130);
    EXPECT_TRUE(events[2].second.isNoteOff());
    EXPECT_EQ(events[3].first, 149);
    instance->releaseResources();
}

// The wrapper's block is part of the host's processing thread.
TEST(VSTWrapper, BlocksWithMidiBothWaysAllocateNothingOnceResumed)
{
    if (!AllocationCounter::isAvailable())
        GTEST_SKIP() << "the sanitizer owns malloc in this build";
    auto instance = createInstance(testProcessorFile, 44100.0, 256);
    ASSERT_NE(instance, nullptr);
    instance->prepareToPlay(44100.0, 256);
    auto buffer = constantBlock(256, 0.1f);
    juce::MidiBuffer midi;
    midi.ensureSize(4096);
    auto block = [&](int i)
    {
        midi.clear();
        for (int n = 0; n < 6; ++n)
            midi.addEvent(juce::MidiMessage::noteOn(1, 40 + n + i % 2, (juce::uint8)100), n * 40);
        instance->processBlock(buffer, midi);
    };
    block(0);

    AllocationCounter counter;
    for (int i = 1; i <= 20; ++i)
        block(i);
    EXPECT_EQ(counter.getCount(), 0);
    EXPECT_EQ(midi.getNumEvents(), 7); // the notes passed through and the processor's controller
}

TEST(VSTWrapper, StateTravelsAsAChunk)
{
    auto source = createInstance(testProcessorFile);
    auto target = createInstance(testProcessorFile);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);
    source->getParameters()[0]->setValue(0.75f);
    juce::MemoryBlock state;
    source->getStateInformation(state);
    EXPECT_EQ(state.getSize(), 4u);
    target->setStateInformation(state.getData(), (int)state.getSize());
    EXPECT_FLOAT_EQ(target->getParameters()[0]->getValue(), 0.75f);
}

// A state larger than the format's size can carry (2 GiB) is handed to the host as none, never with its
// size cut, which the host would store as a state that reads back damaged.
TEST(VSTWrapper, AStateLargerThanAHostCanTakeIsHandedAsNone)
{
    VSTModule::Ptr module;
    auto effect = openEffect(testProcessorFile, module);
    ASSERT_NE(effect, nullptr);
    for (const auto bytes : {(juce::int64)std::numeric_limits<VstInt32>::max() + 1, (juce::int64)1 << 32})
    {
        SCOPED_TRACE(bytes);
        setenv("TN_TEST_PROCESSOR_STATE_BYTES", juce::String(bytes).toRawUTF8(), 1);
        void* data = reinterpret_cast<void*>(1);
        const auto size = effect->dispatch(effGetChunk, 0, 0, &data);
        unsetenv("TN_TEST_PROCESSOR_STATE_BYTES");
        EXPECT_EQ(size, 0);
        EXPECT_EQ(data, nullptr);
    }
    void* data = nullptr;
    EXPECT_EQ(effect->dispatch(effGetChunk, 0, 0, &data), 4) << "a state of the processor's own size";
    EXPECT_NE(data, nullptr);
}

// A host whose callback, for each edit it hears of, has another of its threads save the state: a
// callback made while the plug-in holds its loop's lock would keep that save waiting.
struct SavingHost : VSTHostRequestHandler
{
    VstIntPtr handleHostRequest(VstInt32 opcode, VstInt32, VstIntPtr, void*, float) override
    {
        if (opcode != audioMasterBeginEdit && opcode != audioMasterAutomate && opcode != audioMasterEndEdit)
            return 0;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            heard.push_back(opcode);
        }
        if (std::this_thread::get_id() != hostThread)
            return 0;
        saves.push_back(std::async(std::launch::async,
                                   [this]
                                   {
                                       void* data = nullptr;
                                       effect->dispatch(effGetChunk, 0, 0, &data);
                                   }));
        if (saves.back().wait_for(std::chrono::seconds(5)) != std::future_status::ready)
            ++savesKeptWaiting; // it ends once the plug-in lets go
        return 0;
    }

    VSTEffect* effect = nullptr;
    const std::thread::id hostThread = std::this_thread::get_id();
    std::mutex mutex;
    std::vector<VstInt32> heard;
    std::vector<std::future<void>> saves; // made on the host's thread only
    std::atomic<int> savesKeptWaiting{0};
};

TEST(VSTWrapper, TheHostHearsOfEditsOutsideThePluginsLock)
{
    VSTModule::Ptr module;
    auto effect = openEffect(testProcessorFile, module);
    ASSERT_NE(effect, nullptr);
    SavingHost host;
    host.effect = effect.get();
    effect->setHandler(&host);

    // A restore the host asks for is not told back to it, edit and all; a program it selects is.
    const float gain = 0.25f;
    effect->dispatch(effSetChunk, 0, sizeof(gain), const_cast<float*>(&gain));
    {
        const std::lock_guard<std::mutex> lock(host.mutex);
        EXPECT_TRUE(host.heard.empty());
    }
    effect->dispatch(effSetProgram, 0, 0);
    host.saves.clear();
    effect->setHandler(nullptr);

    EXPECT_EQ(host.savesKeptWaiting.load(), 0);
    const std::lock_guard<std::mutex> lock(host.mutex);
    EXPECT_EQ(host.heard,
              (std::vector<VstInt32>{audioMasterBeginEdit, audioMasterAutomate, audioMasterEndEdit}));
}

TEST(VSTWrapper, OpeningAndClosingAHundredTimesLeavesNoThread)
{
    const int threadsBefore = countThreads();
    for (int cycle = 0; cycle < 100; ++cycle)
    {
        auto instance = createInstance(testProcessorFile, 44100.0, 32);
        ASSERT_NE(instance, nullptr);
        instance->prepareToPlay(44100.0, 32);
        auto buffer = constantBlock(32, 0.1f);
        juce::MidiBuffer midi;
        instance->processBlock(buffer, midi);
        instance->releaseResources();
    }
    EXPECT_EQ(countThreads(), threadsBefore);
}
