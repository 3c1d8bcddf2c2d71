/*
 * Tests for VSTHostProcessor that wrap either probe plug-ins, which record what they are given in
 * a ProbeLog, or fixture VST libraries loaded through createVstInstance or createFromFile. Each
 * test prepares a processor with prepareToPlay or prepareAhead, runs blocks through processBuffer,
 * and then checks the log, the buffer and the MIDI the block returned. The checks cover bend-range
 * announcements, how block channels map onto the plug-in's channels, the output level, the
 * prepared block size, release and destruction, and access to programs, parameters and state. Two
 * helpers build recognisable ramp input and pick the bend-range controllers out of a MIDI buffer.
 */
#include "HostingTestSupport.h"
#include "ProbePlugins.h"
#include "support/AllocationCounter.h"
#include "support/LockCounter.h"
#include "support/TestPaths.h"

#include "hosting/VSTHostProcessor.h"
#include "hosting/vst2/VSTPluginFormat.h"

namespace
{
// Sample i of channel 0 is 0.01 × (i + 1); every other channel holds the same ramp negated, so
// sample 2 is 0.03 on channel 0 and -0.03 on channel 1. No sample is zero, so silence and a copied
// channel can be told apart from real input.
juce::AudioBuffer<float> rampBlock(int channels, int samples)
{
    juce::AudioBuffer<float> buffer(channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample(c, i, 0.01f * (float)(i + 1) * (c == 0 ? 1.0f : -1.0f));
    return buffer;
}

// The bend-range controllers found in a buffer, as (controller, value) on channel 1 at position 0.
std::vector<std::pair<int, int>> bendRangeMessages(const juce::MidiBuffer& midi)
{
    std::vector<std::pair<int, int>> found;
    // Only controllers at position 0 on channel 1 count, so notes and controllers anywhere else in
    // the buffer are ignored.
    for (const auto& [position, message] : midiEvents(midi))
        if (position == 0 && message.isController() && message.getChannel() == 1)
            found.emplace_back(message.getControllerNumber(), message.getControllerValue());
    return found;
}

// In MIDI, controllers 100 and 101 set to 0 select registered parameter 0 (pitch-bend
// sensitivity), and data entry (controller 6) then gives its value, here 2.
const std::vector<std::pair<int, int>> announce2 = {{100, 0}, {101, 0}, {6, 2}};

// Appends a copy of the list to itself, so {a, b} becomes {a, b, a, b}.
std::vector<std::pair<int, int>> twice(std::vector<std::pair<int, int>> once)
{
    auto result = once;
    result.insert(result.end(), once.begin(), once.end());
    return result;
}
} // namespace

TEST(VSTHostProcessor, AnnouncesTheBendRange)
{
    ProbeLog log;
    auto processor = VSTHostProcessor::create(new ProbeSynth(0, 2, log), true, true);
    processor->prepareToPlay(44100, 32);
    // Each call uses a fresh, empty MIDI buffer with 0 inputs and 2 outputs, so it returns only
    // what that one block announced.
    auto run = [&]
    {
        juce::AudioBuffer<float> buffer(2, 32);
        juce::MidiBuffer midi;
        processor->processBuffer(buffer, 0, 2, 44100, midi, nullptr);
        return bendRangeMessages(midi);
    };

    // Never given a range: 12, twice in the first block after the preparation.
    EXPECT_EQ(run(), twice({{100, 0}, {101, 0}, {6, 12}}));
    // The announcement comes once, after the preparation; a later block without a change sends
    // nothing.
    EXPECT_TRUE(run().empty());

    // The cases run in order on one processor. A range set after the first block is announced
    // once, not twice. Values of 0 to 12 are sent, while 13 and -1 send nothing at all.
    const struct
    {
        int range;
        std::vector<std::pair<int, int>> expected;
    } cases[] = {{2, announce2},
                 {0, {{100, 0}, {101, 0}, {6, 0}}},
                 {12, {{100, 0}, {101, 0}, {6, 12}}},
                 {13, {}},
                 {-1, {}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.range);
        processor->setBendRange(c.range);
        EXPECT_EQ(run(), c.expected);
        EXPECT_TRUE(run().empty());
    }
}

TEST(VSTHostProcessor, FirstBlockAfterInstallationAnnouncesTwice)
{
    ProbeLog log;
    auto processor = VSTHostProcessor::create(new ProbeEffect(2, 2, log), true, true);
    // As the plug-in manager installs: prepared with the player, then given the range.
    processor->prepareAhead(48000, 16);
    processor->setBendRange(2);
    juce::AudioBuffer<float> buffer(2, 16);
    juce::MidiBuffer midi;
    // The block's rate matches prepareAhead's 48000, so the processor is not prepared again and
    // the log keeps one preparation.
    processor->processBuffer(buffer, 2, 2, 48000, midi, nullptr);
    EXPECT_EQ(bendRangeMessages(midi), twice(announce2));
    EXPECT_EQ(log.prepares, 1);
    EXPECT_EQ(log.preparedRate, 48000.0);
    EXPECT_EQ(log.preparedBlock, VSTHostProcessor::minimumPreparedBlock); // not the buffer's 16
}

TEST(VSTHostProcessor, AdaptsTheBlockToThePluginsChannels)
{
    // The formulas assume that the probe effect's output channel k is twice its input plus k + 1.
    // Under that rule, zero input gives 1 on channel 0 and 2 on channel 1.
    const struct
    {
        const char* name;
        int pluginIns, pluginOuts, blockChannels, numIns, numOuts;
        int seenChannels;
        // input the plug-in saw on its channel 1 ("ch0" a copy of channel 0, "zero", "none")
        const char* seenOnChannel1;
        // what each block channel holds afterwards, by formula on the ramp input
        std::vector<const char*> after;
    } cases[] = {
        {"stereo plug-in, mono block", 2, 2, 1, 1, 1, 2, "zero", {"2ch0+1"}},
        {"mono plug-in, stereo block", 1, 1, 2, 2, 2, 2, "ch1", {"2ch0+1", "2ch0+1"}},
        {"stereo effect, one input", 2, 2, 2, 1, 2, 2, "ch0", {"2ch0+1", "2ch0+2"}},
        {"stereo effect, stereo block", 2, 2, 2, 2, 2, 2, "ch1", {"2ch0+1", "2ch1+2"}},
        {"mono plug-in in a wider scratch", 1, 1, 0, 0, 0, 1, "none", {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ProbeLog log;
        auto processor =
            VSTHostProcessor::create(new ProbeEffect(c.pluginIns, c.pluginOuts, log), true, true);
        processor->prepareToPlay(44100, 8);
        auto buffer = rampBlock(c.blockChannels, 8);
        // Kept before the block because processBuffer overwrites the buffer in place.
        const auto input = buffer;
        juce::MidiBuffer midi;
        EXPECT_TRUE(processor->processBuffer(buffer, c.numIns, c.numOuts, 44100, midi, nullptr));

        EXPECT_EQ(log.seenChannels, c.seenChannels);
        // A block with no channels has no channel 0 to compare against.
        if (c.blockChannels > 0)
        {
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(log.seenInput[0][(size_t)i], input.getSample(0, i));
        }
        if (juce::String(c.seenOnChannel1) != "none")
        {
            for (int i = 0; i < 8; ++i)
            {
                // For "stereo effect, one input", numIns is 1, so the plug-in's channel 1 carries
                // a copy of block channel 0 rather than silence.
                const auto expected = juce::String(c.seenOnChannel1) == "zero"  ? 0.0f
                                      : juce::String(c.seenOnChannel1) == "ch0" ? input.getSample(0, i)
                                                                                : input.getSample(1, i);
                EXPECT_EQ(log.seenInput[1][(size_t)i], expected) << i;
            }
        }
        for (size_t ch = 0; ch < c.after.size(); ++ch)
        {
            const juce::String formula(c.after[ch]);
            for (int i = 0; i < 8; ++i)
            {
                const float expected = formula == "2ch0+1"   ? 2.0f * input.getSample(0, i) + 1.0f
                                       : formula == "2ch0+2" ? 2.0f * input.getSample(0, i) + 2.0f
                                                             : 2.0f * input.getSample(1, i) + 2.0f;
                EXPECT_FLOAT_EQ(buffer.getSample((int)ch, i), expected) << ch << " " << i;
            }
        }
    }
}

// Here numIns is 1 and numOuts is 3 while the plug-in has four outputs, so block channels past the
// first input go to the plug-in as zeros.
TEST(VSTHostProcessor, ScratchOutputsBeyondThePluginAreSilenced)
{
    // Four-channel effect in a three-channel block: channels past the plug-in's come back zero.
    ProbeLog log;
    auto processor = VSTHostProcessor::create(new ProbeEffect(1, 4, log), true, true);
    processor->prepareToPlay(44100, 8);
    auto buffer = rampBlock(3, 8);
    juce::MidiBuffer midi;
    processor->processBuffer(buffer, 1, 3, 44100, midi, nullptr);
    EXPECT_EQ(log.seenChannels, 4);
    EXPECT_FLOAT_EQ(buffer.getSample(2, 3), 3.0f); // scratch channel 2 was zero input: 0 × 2 + 3
    // 2 = 0 × 2 + 2 shows that the plug-in's channel 1 got zero. Had block channel 1's ramp value
    // of -0.01 reached it, the result would have been 1.98.
    EXPECT_FLOAT_EQ(buffer.getSample(1, 0), 2.0f);
}

TEST(VSTHostProcessor, MeasuresTheLastOutputChannel)
{
    ProbeLog log;
    auto processor = VSTHostProcessor::create(new ProbeEffect(2, 2, log), true, true);
    processor->prepareToPlay(44100, 64);
    EXPECT_EQ(processor->getOutputLevel(), 0.0f);

    juce::AudioBuffer<float> buffer(2, 64);
    // With zero input, each output is just the probe's offset for its channel.
    buffer.clear();
    juce::MidiBuffer midi;
    processor->processBuffer(buffer, 2, 2, 44100, midi, nullptr);
    EXPECT_FLOAT_EQ(processor->getOutputLevel(), 2.0f); // channel 1: 0 × 2 + 2

    // The buffer is not cleared between the calls, so channel 0 enters this block holding the 1 it
    // was given in the last one.
    processor->processBuffer(buffer, 2, 1, 44100, midi, nullptr);
    EXPECT_FLOAT_EQ(processor->getOutputLevel(), 3.0f); // channel 0: 1 × 2 + 1

    processor->processBuffer(buffer, 2, 0, 44100, midi, nullptr);
    EXPECT_FLOAT_EQ(processor->getOutputLevel(), 3.0f); // no output channel: kept
}

// Compared only by address with what each probe logged.
TEST(VSTHostProcessor, OnlyInstrumentsSeeTheNotes)
{
    auto* notes = reinterpret_cast<NoteState*>(0x1234);
    ProbeLog synthLog, effectLog;
    auto synth = VSTHostProcessor::create(new ProbeSynth(0, 2, synthLog), true, true);
    auto effect = VSTHostProcessor::create(new ProbeEffect(2, 2, effectLog), true, true);
    synth->prepareToPlay(44100, 8);
    effect->prepareToPlay(44100, 8);
    juce::AudioBuffer<float> buffer(2, 8);
    juce::MidiBuffer midi;
    synth->processBuffer(buffer, 0, 2, 44100, midi, notes);
    effect->processBuffer(buffer, 2, 2, 44100, midi, notes);
    EXPECT_EQ(synthLog.seenNotes, notes);
    EXPECT_EQ(effectLog.seenNotes, nullptr);
    EXPECT_EQ(synth->getDescription(), "Probe plug-in");
    EXPECT_EQ(effect->getDescription(), "");
}

TEST(VSTHostProcessor, ReleaseAndDestructionOrder)
{
    ProbeLog log;
    {
        auto processor = VSTHostProcessor::create(new ProbeEffect(2, 2, log), true, true);
        processor->releaseResources(); // never prepared: the instance is not called
        EXPECT_EQ(log.releases, 0);

        juce::AudioBuffer<float> buffer(2, 8);
        juce::MidiBuffer midi;
        processor->prepareToPlay(44100, 8);
        processor->processBuffer(buffer, 2, 2, 44100, midi, nullptr);
        EXPECT_EQ(log.blocks, 1);
        // Releasing twice calls the instance once: a second release on an already released
        // processor does nothing.
        processor->releaseResources();
        processor->releaseResources();
        EXPECT_EQ(log.releases, 1);

        processor->processBuffer(buffer, 2, 2, 96000, midi, nullptr); // released: silent, not prepared
        EXPECT_EQ(log.prepares, 1);
        EXPECT_EQ(log.blocks, 1);
        processor->prepareToPlay(96000, 8); // prepared again
        processor->processBuffer(buffer, 2, 2, 96000, midi, nullptr);
        EXPECT_EQ(log.blocks, 2);
        EXPECT_EQ(log.prepares, 2);
        EXPECT_EQ(log.preparedRate, 96000.0);
        EXPECT_EQ(log.destroyed, 0);
    }
    EXPECT_EQ(log.releases, 2); // the destructor releases once more, then deletes
    EXPECT_EQ(log.destroyed, 1);

    // A null plug-in gives no processor at all.
    EXPECT_EQ(VSTHostProcessor::create(nullptr, true, true), nullptr);
}

// The instance's largest block is the audio system's buffer size (never below a floor), not the length
// of whatever block happens to come first: a one-sample first block must not become the plug-in's limit.
TEST(VSTHostProcessor, PreparesForTheAudioSystemsBufferSize)
{
    const int floor = VSTHostProcessor::minimumPreparedBlock;
    struct Case
    {
        int bufferSize; // 0: the audio system told none
        int firstBlock;
        int prepared;
    };
    // In {64, 1, floor}, a size of 64 is raised to the floor. In {2048, 300, 2048}, the larger
    // audio-system size wins over the first block. In {256, 1500, floor}, even a first block
    // longer than the floor does not raise the prepared size.
    const Case cases[] = {
        {0, 1, floor}, {64, 1, floor}, {2048, 1, 2048}, {2048, 300, 2048}, {256, 1500, floor}};
    for (const auto& c : cases)
    {
        ProbeLog log;
        auto processor = VSTHostProcessor::create(new ProbeEffect(2, 2, log), true, true);
        processor->prepareToPlay(44100, c.bufferSize);
        juce::AudioBuffer<float> buffer(2, c.firstBlock);
        juce::MidiBuffer midi;
        processor->processBuffer(buffer, 2, 2, 44100, midi, nullptr);
        EXPECT_EQ(log.preparedBlock, c.prepared) << c.bufferSize << ", first block " << c.firstBlock;
        // The instance itself reports the same block size that the probe was prepared with.
        EXPECT_EQ(processor->getPluginInstance()->getBlockSize(), c.prepared);
    }
}

TEST(VSTHostProcessor, ExposesAHostedPluginsProgramsAndParameters)
{
    auto processor =
        VSTHostProcessor::create(createVstInstance(fixturePlugin("fx_effect")).release(), false, true);
    ASSERT_NE(processor, nullptr);
    EXPECT_EQ(processor->getName(), "TN Test Effect");
    EXPECT_FALSE(processor->isBuiltIn());
    EXPECT_TRUE(processor->isShowable());

    juce::StringArray programs;
    processor->getProgramNames(programs);
    EXPECT_EQ(programs, juce::StringArray({"Clean", "Unnamed program", "Loud"}));
    // A program index past the three the plug-in has gives an empty name.
    EXPECT_EQ(processor->getPluginProgramName(5), "");
    EXPECT_EQ(processor->getProgramName(0), "");
    processor->setCurrentProgram(2);
    EXPECT_EQ(processor->getCurrentProgram(), 2);

    juce::StringArray parameters;
    processor->getParameterNames(parameters);
    EXPECT_EQ(parameters, juce::StringArray({"Gain", "Unnamed parameter"}));
    processor->setParameterValue(0, 0.25);
    EXPECT_FLOAT_EQ((float)processor->getParameterValue(0), 0.25f);
    EXPECT_EQ(processor->getParameterText(0), "0.5 x"); // the plug-in's own text, with its unit
    EXPECT_EQ(processor->getParameterLabel(0), "x");
    EXPECT_EQ(processor->getParameterKind(1), 0);
    double min = -1, max = -1, step = -1;
    processor->getParameterRange(1, min, max, step);
    EXPECT_EQ(min, 0.0);
    EXPECT_EQ(max, 1.0);
    EXPECT_EQ(step, 0.05);

    std::vector<int> indices;
    // The second call fails for group 2, yet indices still hold {1}, so a group that is not found
    // leaves the vector as it was.
    EXPECT_TRUE(processor->getParameterIndicesInGroup(1, indices));
    EXPECT_FALSE(processor->getParameterIndicesInGroup(2, indices));
    EXPECT_EQ(indices, std::vector<int>{1});

    juce::MemoryBlock state;
    processor->getState(state);
    processor->setParameterValue(0, 0.75);
    // Restoring the state saved at 0.25 undoes the later change to 0.75.
    processor->setState(state.getData(), (int)state.getSize());
    EXPECT_FLOAT_EQ((float)processor->getParameterValue(0), 0.25f);
}

TEST(VSTHostProcessor, HostedSynthHearsTheBendRange)
{
    auto processor =
        VSTHostProcessor::create(createVstInstance(fixturePlugin("fx_synth")).release(), false, true);
    ASSERT_NE(processor, nullptr);
    processor->prepareToPlay(44100, 64);
    // The range is set after prepareToPlay, yet it still arrives twice, because this is the first
    // block after the preparation.
    processor->setBendRange(2);
    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 64, (juce::uint8)100), 0);
    processor->processBuffer(buffer, 0, 2, 44100, midi, nullptr);

    // The test synth sends back what it received: the announcement reached it, twice, before the note.
    std::vector<std::pair<int, int>> echoed;
    int notes = 0;
    for (const auto& [position, message] : midiEvents(midi))
    {
        if (message.isController())
            echoed.emplace_back(message.getControllerNumber(), message.getControllerValue());
        notes += message.isNoteOn() ? 1 : 0;
    }
    EXPECT_EQ(echoed, twice(announce2));
    EXPECT_EQ(notes, 1);
    // A level above zero shows the synth sounded for the note.
    EXPECT_GT(processor->getOutputLevel(), 0.0f);
}

TEST(VSTHostProcessor, CreatesFromFilesOrSaysWhyNot)
{
    juce::AudioPluginFormatManager formats;
    formats.addFormat(new VSTPluginFormat());
    juce::AudioPluginFormatManager none;

    const struct
    {
        juce::String file;
        juce::AudioPluginFormatManager* manager;
        const char* error;
    } failures[] = {
        {"", &formats, "File does not exist"},
        {TN_VST_FIXTURE_DIR, &formats, "File does not exist"},
        {fixturePlugin("missing"), &formats, "File does not exist"},
        {fixturePlugin("fx_noentry"), &formats, "File is not one of the following types: VST"},
        {fixturePlugin("fx_effect"), &none, "Plugin built without hosting support"},
    };
    for (const auto& c : failures)
    {
        SCOPED_TRACE(c.file);
        juce::String error;
        // The error string is filled even though the processor returned is null.
        EXPECT_EQ(VSTHostProcessor::createFromFile(*c.manager, c.file, 44100.0, 256, error), nullptr);
        EXPECT_EQ(error, c.error);
    }

    juce::String error;
    auto processor =
        VSTHostProcessor::createFromFile(formats, fixturePlugin("fx_shell"), 44100.0, 256, error);
    ASSERT_NE(processor, nullptr) << error;
    EXPECT_EQ(processor->getName(), "Shell Alpha");
    EXPECT_FALSE(processor->isBuiltIn());
    EXPECT_TRUE(processor->isShowable());
}

// A block runs on the audio thread: whatever state the instance is in, it neither waits for another
// thread (a hosted plug-in resumes under the loader's lock, which a thread loading a library holds) nor
// allocates. An instance not prepared for the block's rate stays silent until the player prepares it.
TEST(VSTHostProcessor, ABlockNeitherWaitsNorAllocates)
{
    if (!LockCounter::isAvailable() || !AllocationCounter::isAvailable())
        GTEST_SKIP() << "the counters are unavailable in sanitizer builds";

    const struct
    {
        const char* name;
        // The "prepared for another rate" case is prepared at 48000 while the block runs at 44100,
        // so the plug-in stays silent.
        int preparedRate; // 0: never prepared
        bool sounds;
    } cases[] = {{"not yet prepared", 0, false},
                 {"prepared for another rate", 48000, false},
                 {"prepared", 44100, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto processor =
            VSTHostProcessor::create(createVstInstance(fixturePlugin("fx_effect")).release(), false, true);
        ASSERT_NE(processor, nullptr);
        if (c.preparedRate > 0)
            processor->prepareToPlay(c.preparedRate, 256);
        auto buffer = rampBlock(2, 256);
        const auto input = buffer;
        juce::MidiBuffer midi;
        // Without this reserve, adding the announcement would grow the MIDI buffer inside the
        // counted block and be counted as an allocation.
        midi.ensureSize(1024); // room for the bend range the block announces

        // The counts are read inside the scope, so only processBuffer runs while the counters
        // exist.
        long locks = 0, allocations = 0;
        {
            const LockCounter lockCounter;
            const AllocationCounter allocationCounter;
            processor->processBuffer(buffer, 2, 2, 44100, midi, nullptr);
            locks = lockCounter.getCount();
            allocations = allocationCounter.getCount();
        }
        EXPECT_EQ(locks, 0);
        EXPECT_EQ(allocations, 0);
        // The test effect's gain is 1 at first: it plays the ramp back.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ(buffer.getSample(ch, 9), c.sounds ? input.getSample(ch, 9) : 0.0f) << ch;
        // Checks the whole block, not just sample 9: a silent plug-in leaves every sample at zero.
        EXPECT_EQ(buffer.getMagnitude(0, 256) > 0.0f, c.sounds);
        EXPECT_EQ(processor->getOutputLevel() > 0.0f, c.sounds);
    }
}
