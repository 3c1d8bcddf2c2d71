/*
 * Checks the four built-in synth plugin records: their identifiers, that each record hands out one
 * processor and keeps it, that a note played through that hosted processor is heard at a bounded
 * level, and that rendering allocates no heap memory. plugins() pairs each record's factory with
 * the identifier and instance name it must report. allocationsDuring counts allocations across one
 * piece of work, and the last test uses it on the raw Synth engines with a script of notes,
 * controllers and a program change.
 */
#include "instruments/engines/SynthPlugins.h"
#include "instruments/engines/DX10Synth.h"
#include "instruments/engines/EPianoSynth.h"
#include "instruments/engines/JX10Synth.h"
#include "instruments/engines/PianoSynth.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
using juce::MidiMessage;

// A record factory together with the identifier the record must report and the name its processor
// must show.
struct PluginCase
{
    std::function<std::unique_ptr<BuiltinSynth>()> make;
    const char *identifier, *instanceName;
};

std::vector<PluginCase> plugins()
{
    return {
        {[] { return std::make_unique<EPianoSynthPlugin>(); }, "vxm EPiano (Built-in)", "vxm EPiano"},
        {[] { return std::make_unique<PianoSynthPlugin>(); }, "vxm Piano (Built-in)", "vxm Piano"},
        {[] { return std::make_unique<JX10SynthPlugin>(); }, "vxm JX10 Analog Synth (Built-in)", "VXM JX10"},
        {[] { return std::make_unique<DX10SynthPlugin>(); }, "vxm DX10 FM Synth (Built-in)", "vxm DX10"}};
}

// The counter is created just before work runs and read just after, so only work's allocations are
// counted.
long allocationsDuring(const std::function<void()>& work)
{
    AllocationCounter counter;
    work();
    return counter.getCount();
}
} // namespace

TEST(SynthPlugins, RecordsMakeTheirSynthesiserOnceAndKeepIt)
{
    for (const auto& c : plugins())
    {
        SCOPED_TRACE(c.identifier);
        auto record = c.make();
        EXPECT_EQ(record->getIdentifier(), c.identifier);
        EXPECT_TRUE(record->isInstrument);
        EXPECT_TRUE(record->showable);

        auto first = record->createProcessor();
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->isBuiltIn());
        EXPECT_TRUE(first->isShowable());
        EXPECT_EQ(first->getName(), c.instanceName);
        first->setCurrentProgram(3);
        first->setParameterValue(2, 0.125);

        // A second request returns the same processor, so the program and parameter set through
        // the first are still there.
        auto again = record->createProcessor();
        EXPECT_EQ(again.get(), first.get());
        EXPECT_EQ(again->getCurrentProgram(), 3);
        EXPECT_FLOAT_EQ((float)again->getParameterValue(2), 0.125f);
    }
}

TEST(SynthPlugins, PlayThroughTheHostedProcessor)
{
    for (const auto& c : plugins())
    {
        SCOPED_TRACE(c.identifier);
        auto record = c.make();
        auto processor = record->createProcessor();
        processor->prepareToPlay(44100, 256); // as the player prepares its instrument
        // The hosted processor is given a bend range of 7 before playing.
        processor->setBendRange(7);
        juce::AudioBuffer<float> buffer(1, 256);
        float peak = 0.0f;
        for (int block = 0; block < 20; ++block)
        {
            juce::MidiBuffer midi;
            if (block == 0)
                midi.addEvent(MidiMessage::noteOn(1, 60, (juce::uint8)110), 0);
            // Clearing before each block means each peak reading comes only from that block's
            // output.
            buffer.clear();
            processor->processBuffer(buffer, 0, 1, 44100, midi, nullptr);
            peak = std::max(peak, buffer.getMagnitude(0, 0, 256));
        }
        // The note must be audible, but the peak must stay below 4.
        EXPECT_GT(peak, 0.001f);
        EXPECT_LT(peak, 4.0f);
    }
}

TEST(SynthPlugins, RenderingAllocatesNothing)
{
    if (!AllocationCounter::isAvailable())
        GTEST_SKIP() << "the sanitizer owns malloc in this build";

    const std::function<std::unique_ptr<Synth>()> makers[] = {[] { return std::make_unique<EPianoSynth>(); },
                                                              [] { return std::make_unique<PianoSynth>(); },
                                                              [] { return std::make_unique<JX10Synth>(); },
                                                              []
                                                              {
                                                                  return std::make_unique<DX10Synth>();
                                                              }};
    for (const auto& make : makers)
    {
        auto synth = make();
        SCOPED_TRACE(synth->getName());
        synth->prepareToPlay(44100.0, 256);
        juce::AudioBuffer<float> buffer(2, 256);
        // Eight blocks, of which the last carries no MIDI and just renders the voices still
        // sounding.
        std::vector<juce::MidiBuffer> blocks(8);
        // Sixteen notes at once, keys 40 to 85, each at a different velocity.
        for (int i = 0; i < 16; ++i)
            blocks[0].addEvent(MidiMessage::noteOn(1, 40 + 3 * i, (juce::uint8)(60 + i)), 0);
        blocks[1].addEvent(MidiMessage::pitchWheel(1, 12000), 0);
        blocks[1].addEvent(MidiMessage::controllerEvent(1, 1, 90), 0);
        blocks[2].addEvent(MidiMessage::controllerEvent(1, 64, 127), 0);
        // Key 43 is released while the pedal is down, so it is held until the pedal lifts in block
        // 4.
        blocks[3].addEvent(MidiMessage::noteOff(1, 43), 0);
        blocks[4].addEvent(MidiMessage::controllerEvent(1, 64, 0), 0);
        blocks[5].addEvent(MidiMessage::programChange(1, 2), 0);
        blocks[6].addEvent(MidiMessage::allNotesOff(1), 0);
        const long allocations = allocationsDuring(
            [&]
            {
                for (auto& midi : blocks)
                    synth->renderBlock(buffer, midi, nullptr);
            });
        // None of the eight blocks may allocate, including the ones with the program change and
        // all notes off.
        EXPECT_EQ(allocations, 0);
    }
}
