/*
 * Tests the defaults that Synth and DirectEffect supply to the plugin framework. These are fixed
 * answers to channel, program, editor and state queries, plugin descriptions, one-parameter
 * groups, processBlock handing over to renderBlock, and DirectEffect passing audio and MIDI
 * through untouched. CountingSynth is a minimal concrete Synth that adds PlainParameter objects so
 * parameter groups have something to index.
 */
#include "instruments/DirectEffect.h"
#include "instruments/Synth.h"

#include <gtest/gtest.h>

namespace
{
// A bare hosted parameter whose name and ID come from its index. It stores whatever value it is
// given and parses text as a float.
class PlainParameter : public juce::AudioPluginInstance::HostedParameter
{
public:
    explicit PlainParameter(int i) : index(i) {}
    float getValue() const override { return value; }
    void setValue(float v) override { value = v; }
    float getDefaultValue() const override { return 0.0f; }
    juce::String getName(int) const override { return "P" + juce::String(index); }
    juce::String getLabel() const override { return {}; }
    float getValueForText(const juce::String& text) const override { return text.getFloatValue(); }
    juce::String getParameterID() const override { return juce::String(index); }

private:
    int index;
    float value = 0.0f;
};

// A synth with a chosen number of parameters that records the NoteState it was given.
class CountingSynth : public Synth
{
public:
    explicit CountingSynth(int numParameters) : Synth("Counting", "Counts its blocks")
    {
        for (int i = 0; i < numParameters; ++i)
            addHostedParameter(std::make_unique<PlainParameter>(i));
    }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    // Counts calls, keeps the NoteState pointer it was handed, and clears the audio.
    void renderBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&, NoteState* notes) override
    {
        ++blocks;
        lastNotes = notes;
        buffer.clear();
    }

    int blocks = 0;
    // Starts at a non-null marker, so a test can tell a null passed by processBlock from no call
    // at all.
    NoteState* lastNotes = reinterpret_cast<NoteState*>(0x1);
};
} // namespace

TEST(BuiltInBases, AnswerTheFrameworkOperations)
{
    CountingSynth synth(0);
    DirectEffect effect;
    juce::AudioPluginInstance* both[] = {&synth, &effect};

    for (auto* instance : both)
    {
        SCOPED_TRACE(instance->getName());
        // The deprecated channel queries are called between these macros so their warnings are
        // silenced.
        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
        EXPECT_EQ(instance->getInputChannelName(3), "InChannel3");
        EXPECT_EQ(instance->getOutputChannelName(0), "OutChannel0");
        EXPECT_FALSE(instance->isInputChannelStereoPair(0));
        EXPECT_FALSE(instance->isOutputChannelStereoPair(0));
        // Each instance gives itself as its platform-specific data.
        EXPECT_EQ(instance->getPlatformSpecificData(),
                  static_cast<void*>(instance == &synth ? (void*)&synth : (void*)&effect));
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE
        EXPECT_EQ(instance->getTailLengthSeconds(), 0.0);
        EXPECT_FALSE(instance->producesMidi());
        EXPECT_FALSE(instance->hasEditor());
        EXPECT_EQ(instance->createEditor(), nullptr);
        EXPECT_TRUE(instance->getParameters().isEmpty());
        EXPECT_EQ(instance->getNumPrograms(), 1);
        EXPECT_EQ(instance->getCurrentProgram(), 0);
        // There is one program, index 0, and any program index is named "default program".
        EXPECT_EQ(instance->getProgramName(5), "default program");
        juce::MemoryBlock state;
        instance->getStateInformation(state);
        // Both save an empty state.
        EXPECT_EQ(state.getSize(), 0u);
    }
    // Only the synth takes MIDI.
    EXPECT_TRUE(synth.acceptsMidi());
    EXPECT_FALSE(effect.acceptsMidi());
    EXPECT_EQ(effect.getName(), "Direct");
    EXPECT_EQ(effect.getDescription(), "Direct throughput");
}

TEST(BuiltInBases, DescribeThemselves)
{
    const CountingSynth synth(0);
    const DirectEffect effect;
    const struct
    {
        const juce::AudioPluginInstance* instance;
        const char *name, *descriptive, *category;
        int inputs;
        bool instrument;
    } cases[] = {{&synth, "Counting", "Counts its blocks", "Synths", 0, true},
                 {&effect, "Direct", "Direct throughput", "Effects", 2, false}};

    for (const auto& c : cases)
    {
        juce::PluginDescription d;
        c.instance->fillInPluginDescription(d);
        EXPECT_EQ(d.name, c.name);
        EXPECT_EQ(d.descriptiveName, c.descriptive);
        EXPECT_EQ(d.category, c.category);
        EXPECT_EQ(d.manufacturerName, "Quorvane");
        EXPECT_EQ(d.version, "1.0");
        // The synth, an instrument, declares no inputs and the effect declares two; both have two
        // outputs.
        EXPECT_EQ(d.numInputChannels, c.inputs);
        EXPECT_EQ(d.numOutputChannels, 2);
        EXPECT_EQ(d.isInstrument, c.instrument);
    }
}

TEST(BuiltInBases, DefaultParameterGroupsHoldOneParameterEach)
{
    CountingSynth synth(3);
    for (int group = 0; group < 3; ++group)
    {
        // Starting from 99 shows that the call appends group g's single index, g, instead of
        // replacing the vector's contents.
        std::vector<int> indices{99};
        EXPECT_TRUE(synth.getParameterGroup(group, indices));
        EXPECT_EQ(indices, (std::vector<int>{99, group}));
    }
    std::vector<int> indices;
    // Groups outside 0..2 return false and add nothing.
    EXPECT_FALSE(synth.getParameterGroup(3, indices));
    EXPECT_FALSE(synth.getParameterGroup(-1, indices));
    EXPECT_TRUE(indices.empty());
}

TEST(BuiltInBases, ProcessBlockRendersWithoutNotes)
{
    CountingSynth synth(0);
    juce::AudioBuffer<float> buffer(2, 16);
    juce::MidiBuffer midi;
    synth.processBlock(buffer, midi);
    EXPECT_EQ(synth.blocks, 1);
    // processBlock renders once and passes null for the notes.
    EXPECT_EQ(synth.lastNotes, nullptr);
}

TEST(DirectEffect, PassesAudioUnchangedAndBecomesStereo)
{
    DirectEffect effect;
    // The effect reports no inputs until prepareToPlay, which gives it two inputs and two outputs
    // and stores the rate and block size.
    EXPECT_EQ(effect.getTotalNumInputChannels(), 0);
    effect.prepareToPlay(48000.0, 64);
    EXPECT_EQ(effect.getTotalNumInputChannels(), 2);
    EXPECT_EQ(effect.getTotalNumOutputChannels(), 2);
    EXPECT_EQ(effect.getSampleRate(), 48000.0);
    EXPECT_EQ(effect.getBlockSize(), 64);

    // A fixed seed keeps the random input the same from run to run.
    juce::Random random(7);
    juce::AudioBuffer<float> buffer(2, 64);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            buffer.setSample(c, i, random.nextFloat() * 2.0f - 1.0f);
    const juce::AudioBuffer<float> original(buffer);

    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 3);
    midi.addEvent(juce::MidiMessage::allNotesOff(1), 9);
    effect.processBlock(buffer, midi);
    effect.renderBlock(buffer, midi, nullptr);

    // Both processBlock and renderBlock leave every sample bit-identical, and the two MIDI events
    // stay in the buffer.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(buffer.getSample(c, i), original.getSample(c, i));
    EXPECT_EQ(midi.getNumEvents(), 2);
}
