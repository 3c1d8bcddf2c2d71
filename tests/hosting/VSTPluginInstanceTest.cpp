/*
 * Runs fixture plug-ins through VSTPluginInstance to check parameters, programs, saved state,
 * audio, MIDI in both directions, block splitting, allocation on the audio path and the cleaning
 * of plug-in texts. Each test creates its instance with createVstInstance from a fixture path.
 * prepareToPlay comes before every processBlock whose output is checked, apart from the one test
 * that shows what an unprepared instance does. The chunk test steers its fixture through
 * environment variables, which it sets before each readState and unsets at the end.
 */
#include "hosting/vst2/VSTPluginInstance.h"
#include "HostingTestSupport.h"
#include "app/ProjectFile.h"
#include "app/SettingsFile.h"
#include "core/MemoryCeiling.h"
#include "core/Utf8.h"
#include "hosting/vst2/VSTPluginFormat.h"
#include "support/AllocationCounter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{
// Every sample of every channel gets the same value, so a plug-in's gain can be read from any
// single sample.
juce::AudioBuffer<float> constantBlock(int channels, int samples, float value)
{
    juce::AudioBuffer<float> buffer(channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(c), value, samples);
    return buffer;
}
} // namespace

TEST(VSTPluginInstance, EffectProcessesWithItsParameters)
{
    auto effect = createVstInstance(fixturePlugin("fx_effect"));
    ASSERT_NE(effect, nullptr);
    effect->prepareToPlay(44100.0, 64);

    auto& parameters = effect->getParameters();
    ASSERT_EQ(parameters.size(), 2);
    EXPECT_EQ(parameters[0]->getName(100), "Gain");
    EXPECT_EQ(parameters[0]->getLabel(), "x");

    // Gain parameter 0.5 is unity, 1.0 doubles.
    const struct
    {
        float gain;
        float expected;
        const char* text;
    } cases[] = {{0.5f, 0.25f, "1.00"}, {1.0f, 0.5f, "2.00"}, {0.0f, 0.0f, "0.00"}};
    for (const auto& c : cases)
    {
        parameters[0]->setValue(c.gain);
        EXPECT_FLOAT_EQ(parameters[0]->getValue(), c.gain);
        EXPECT_EQ(parameters[0]->getCurrentValueAsText(), c.text);
        auto buffer = constantBlock(2, 64, 0.25f);
        juce::MidiBuffer midi;
        effect->processBlock(buffer, midi);
        // Two samples on different channels and at different positions check that the gain covers
        // the whole block.
        EXPECT_FLOAT_EQ(buffer.getSample(0, 10), c.expected);
        EXPECT_FLOAT_EQ(buffer.getSample(1, 63), c.expected);
    }
    effect->releaseResources();
}

TEST(VSTPluginInstance, ProgramsAndNames)
{
    auto effect = createVstInstance(fixturePlugin("fx_effect"));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->getNumPrograms(), 3);
    EXPECT_EQ(effect->getProgramName(0), "Clean");
    // Program 1 has an empty name; indices 3 and -1 are out of range and also answer an empty name
    // instead of failing.
    EXPECT_EQ(effect->getProgramName(1), "");
    EXPECT_EQ(effect->getProgramName(2), "Loud");
    EXPECT_EQ(effect->getProgramName(3), "");
    EXPECT_EQ(effect->getProgramName(-1), "");

    effect->setCurrentProgram(2);
    EXPECT_EQ(effect->getCurrentProgram(), 2);
    // Program 2 carries gain 1.0, so choosing it changes the parameter as well as the index.
    EXPECT_FLOAT_EQ(effect->getParameters()[0]->getValue(), 1.0f);
    effect->setCurrentProgram(7); // out of range: nothing changes
    EXPECT_EQ(effect->getCurrentProgram(), 2);
}

TEST(VSTPluginInstance, StateRoundTripsThroughChunksAndParameterBlocks)
{
    for (const char* fixture : {"fx_effect", "fx_synth"})
    {
        SCOPED_TRACE(fixture);
        auto source = createVstInstance(fixturePlugin(fixture));
        auto target = createVstInstance(fixturePlugin(fixture));
        ASSERT_NE(source, nullptr);
        ASSERT_NE(target, nullptr);

        // Both the program and the parameter are moved away from their defaults, so the target can
        // match them only by reading the state.
        source->setCurrentProgram(1);
        source->getParameters()[0]->setValue(0.8125f);
        juce::MemoryBlock state;
        source->getStateInformation(state);
        ASSERT_GT(state.getSize(), 0u);

        target->setStateInformation(state.getData(), (int)state.getSize());
        EXPECT_EQ(target->getCurrentProgram(), 1);
        EXPECT_FLOAT_EQ(target->getParameters()[0]->getValue(), 0.8125f);

        // Short or damaged blocks change nothing.
        target->getParameters()[0]->setValue(0.25f);
        // Truncations of the saved block, down to one byte short of the whole; each must be
        // rejected without touching the value set just before.
        for (size_t size : {(size_t)1, (size_t)4, (size_t)12, state.getSize() - 1})
            target->setStateInformation(state.getData(), (int)size);
        EXPECT_FLOAT_EQ(target->getParameters()[0]->getValue(), 0.25f);
    }
}

// The answers to effGetChunk a state cannot be read from: no state stands in for them, for the project to
// keep the one it has. No chunk at all (size 0) is no state, which the parameter block stands for. (A chunk
// whose copy faults needs the crash handler, which the program's and the plug-in's tests have.) A size beyond
// the memory the process can have is never asked of the allocator: a sanitizer's ends the process, and a
// kernel that grants every request would let the copy run on through the plug-in's memory.
TEST(VSTPluginInstance, AChunkThatCannotBeReadIsNoStateAndNoStateIsTheParameterBlock)
{
    // The min keeps the +1 from overflowing a signed 64-bit value when the ceiling is near its
    // top.
    const auto beyondMemory =
        std::to_string(std::min<std::uint64_t>(MemoryCeiling::ofProcess(), INT64_MAX - 1) + 1);
    // Unreadable cases return false and end with an empty state in place of the 7 bytes put in
    // first; "no chunk" answers the 12-byte parameter block, and a 16-byte chunk is read as it is.
    const struct
    {
        const char* name;
        const char* size; // TN_WILD_CHUNK_SIZE
        const char* at;   // TN_WILD_CHUNK_AT
        // readable is what readState must return; bytes is the size the state must have
        // afterwards.
        bool readable;
        size_t bytes;
    } cases[] = {{"more than memory holds", "1099511627776", nullptr, false, 0},
                 {"a byte more than the process can have", beyondMemory.c_str(), nullptr, false, 0},
                 {"the largest size", "9223372036854775807", nullptr, false, 0},
                 {"negative size", "-5", nullptr, false, 0},
                 {"negative size at no address", "-5", "null", false, 0},
                 {"a size at no address", "100", "null", false, 0},
                 {"no chunk", "0", "null", true, 12},
                 {"readable", "16", nullptr, true, 16}};
    auto effect = createVstInstance(fixturePlugin("fx_wildchunk"));
    ASSERT_NE(effect, nullptr);
    // readState is a member of VSTPluginInstance, so the generic instance is cast to it; a failed
    // cast throws and ends the test.
    auto& hosted = dynamic_cast<VSTPluginInstance&>(*effect);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto setOrUnset = [](const char* name, const char* value)
        {
            ASSERT_EQ(value != nullptr ? setenv(name, value, 1) : unsetenv(name), 0);
        };
        setOrUnset("TN_WILD_CHUNK_SIZE", c.size);
        setOrUnset("TN_WILD_CHUNK_AT", c.at);
        // The state starts out non-empty, so the test sees what readState leaves in place of an
        // earlier state.
        juce::MemoryBlock state("EARLIER", 7);
        size_t largestAsked = 0;
        {
            // Allocations are counted only while readState runs, and the largest request is read
            // before the counter goes out of scope.
            const AllocationCounter counted;
            EXPECT_EQ(hosted.readState(state), c.readable);
            largestAsked = counted.getLargest();
        }
        EXPECT_EQ(state.getSize(), c.bytes);
        if (AllocationCounter::isAvailable())
            EXPECT_LT(largestAsked, (size_t)1 << 20);
    }
    unsetenv("TN_WILD_CHUNK_SIZE");
    unsetenv("TN_WILD_CHUNK_AT");
}

TEST(VSTPluginInstance, SynthPlaysNotesAndSendsItsMidiBack)
{
    auto synth = createVstInstance(fixturePlugin("fx_synth"));
    ASSERT_NE(synth, nullptr);
    EXPECT_TRUE(synth->acceptsMidi());
    EXPECT_TRUE(synth->producesMidi());
    synth->prepareToPlay(48000.0, 256);

    juce::AudioBuffer<float> buffer(2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    synth->processBlock(buffer, midi);
    // With no notes yet, the synth's first block is silent.
    EXPECT_EQ(rms(buffer, 0), 0.0f);

    midi.addEvent(juce::MidiMessage::noteOn(1, 69, (juce::uint8)127), 10);
    // A controller on channel 2, which is checked below to come back on the same channel.
    midi.addEvent(juce::MidiMessage::controllerEvent(2, 7, 99), 20);
    synth->processBlock(buffer, midi);
    EXPECT_GT(rms(buffer, 0), 0.1f);
    EXPECT_EQ(rms(buffer, 0), rms(buffer, 1));

    // The plug-in echoes each event one sample later: the buffer now holds its output.
    const auto events = midiEvents(midi);
    ASSERT_EQ(events.size(), 2u);
    // The note went in at sample 10 and the controller at 20, so their echoes land at 11 and 21.
    EXPECT_EQ(events[0].first, 11);
    EXPECT_TRUE(events[0].second.isNoteOn());
    EXPECT_EQ(events[0].second.getNoteNumber(), 69);
    EXPECT_EQ(events[1].first, 21);
    EXPECT_TRUE(events[1].second.isControllerOfType(7));
    EXPECT_EQ(events[1].second.getChannel(), 2);

    midi.clear();
    midi.addEvent(juce::MidiMessage::noteOff(1, 69), 0);
    // The note-off block lets the voice release; the following empty block must be silent and must
    // echo nothing, because no events went in.
    synth->processBlock(buffer, midi);
    buffer.clear();
    midi.clear();
    synth->processBlock(buffer, midi);
    EXPECT_EQ(rms(buffer, 0), 0.0f);
    EXPECT_TRUE(midi.isEmpty());
}

TEST(VSTPluginInstance, LongerBlocksThanPreparedArePlayedInPieces)
{
    auto synth = createVstInstance(fixturePlugin("fx_synth"));
    ASSERT_NE(synth, nullptr);
    // Prepared for 64 samples and then given 200, so the block is played in pieces that start at
    // 0, 64, 128 and 192.
    synth->prepareToPlay(44100.0, 64);

    juce::AudioBuffer<float> buffer(2, 200);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 150);
    midi.addEvent(juce::MidiMessage::noteOn(1, 61, (juce::uint8)100), 500); // past the end
    synth->processBlock(buffer, midi);

    // The note starts in the third piece, so the first two stay silent.
    EXPECT_EQ(buffer.getRMSLevel(0, 0, 128), 0.0f);
    EXPECT_GT(buffer.getRMSLevel(0, 150, 50), 0.0f);
    const auto events = midiEvents(midi);
    ASSERT_EQ(events.size(), 2u);
    // The event at 150 falls in the piece that starts at 128, at offset 22; its echo comes one
    // sample later, at 151.
    EXPECT_EQ(events[0].first, 128 + 22 + 1);
    EXPECT_EQ(events[1].first, 199); // played at the last sample, echoed no later than it
}

// The hosted instrument's block, with MIDI going in and coming back out, is part of the audio thread's road.
TEST(VSTPluginInstance, BlocksWithMidiBothWaysAllocateNothingOncePrepared)
{
    if (!AllocationCounter::isAvailable())
        GTEST_SKIP() << "the sanitizer owns malloc in this build";
    auto synth = createVstInstance(fixturePlugin("fx_synth"));
    ASSERT_NE(synth, nullptr);
    synth->prepareToPlay(44100.0, 64);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    // Reserved up front so that filling the MIDI buffer does not itself allocate during the
    // counted blocks.
    midi.ensureSize(4096);

    // Even values of i turn six notes on and odd values turn them off, at samples 0, 40 and so on
    // up to 200. The pitch wheel at 250 differs in each block. A 256-sample buffer against 64
    // prepared forces every block to be split.
    auto block = [&](int i)
    {
        midi.clear();
        for (int n = 0; n < 6; ++n)
            midi.addEvent(i % 2 == 0 ? juce::MidiMessage::noteOn(1, 40 + 5 * n, (juce::uint8)100)
                                     : juce::MidiMessage::noteOff(1, 40 + 5 * n),
                          n * 40);
        midi.addEvent(juce::MidiMessage::pitchWheel(1, 9000 + i), 250);
        synth->processBlock(buffer, midi);
    };
    // An uncounted first block takes any allocation that happens on first use.
    block(0);

    AllocationCounter counter;
    for (int i = 1; i <= 20; ++i)
        block(i);
    EXPECT_EQ(counter.getCount(), 0);
    // Six notes and one pitch wheel went in, so seven events come back.
    EXPECT_EQ(midi.getNumEvents(), 7); // the plug-in's echo of the last block
}

TEST(VSTPluginInstance, UnpreparedInstanceOutputsSilence)
{
    auto effect = createVstInstance(fixturePlugin("fx_effect"));
    ASSERT_NE(effect, nullptr);
    auto buffer = constantBlock(2, 32, 0.5f);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 0);
    effect->processBlock(buffer, midi);
    // The 0.5 input and the incoming note are both dropped, not passed through.
    EXPECT_EQ(rms(buffer, 0), 0.0f);
    EXPECT_TRUE(midi.isEmpty());
}

TEST(VSTPluginInstance, PrinterPluginStillWorks)
{
    auto printer = createVstInstance(fixturePlugin("fx_printer"));
    ASSERT_NE(printer, nullptr);
    printer->prepareToPlay(44100.0, 16);
    auto buffer = constantBlock(2, 16, 0.125f);
    juce::MidiBuffer midi;
    printer->processBlock(buffer, midi);
    // The 0.125 input comes out unchanged.
    EXPECT_FLOAT_EQ(buffer.getSample(1, 5), 0.125f);
}

// A plug-in's texts are made of bytes nobody checked: they come in as UTF-8, with U+FFFD for what is
// not, so that settings and projects that store them read back.
TEST(VSTPluginInstance, TextsOfUncheckedBytesAreCleanedAndReadBackFromSettingsAndProjects)
{
    juce::OwnedArray<juce::PluginDescription> found;
    VSTPluginFormat format;
    format.findAllTypesForFile(found, fixturePlugin("fx_badtext"));
    ASSERT_EQ(found.size(), 1);
    auto plugin = createVstInstance(fixturePlugin("fx_badtext"));
    ASSERT_NE(plugin, nullptr);

    // Gathers every text the plug-in supplies: description name and maker, instance name,
    // parameter names, labels and value texts, and program names.
    juce::StringArray texts{found[0]->name, found[0]->manufacturerName, plugin->getName()};
    for (auto* parameter : plugin->getParameters())
        texts.addArray({parameter->getName(100), parameter->getLabel(), parameter->getCurrentValueAsText()});
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        texts.add(plugin->getProgramName(i));
    EXPECT_TRUE(texts.contains(juce::String(juce::CharPointer_UTF8("a\xef\xbf\xbdz"))));
    EXPECT_EQ(found[0]->name, juce::String(juce::CharPointer_UTF8("TN Bad \xef\xbf\xbd Text")));

    const juce::TemporaryFile folder;
    ASSERT_TRUE(folder.getFile().createDirectory());
    juce::PropertySet values(false);
    for (int i = 0; i < texts.size(); ++i)
    {
        const auto bytes = texts[i].toRawUTF8();
        // Streaming i names the text that failed the check.
        EXPECT_TRUE(isWellFormedUtf8(bytes, std::strlen(bytes))) << i;
        values.setValue("text" + juce::String(i), texts[i]);
    }

    const SettingsFile settings(folder.getFile().getChildFile("Tonverra.settings"));
    ASSERT_TRUE(settings.write(values));
    juce::PropertySet settingsRead(false);
    juce::File keptAside;
    ASSERT_TRUE(settings.read(settingsRead, keptAside));

    const auto projectFile = folder.getFile().getChildFile("Live.tnproject");
    // The project is written to a file and parsed back from that file's text, not taken straight
    // from memory.
    ASSERT_TRUE(ProjectFile::write(projectFile, values));
    const auto project = ProjectFile::parse(projectFile.loadFileAsString());
    ASSERT_NE(project, nullptr);
    juce::PropertySet projectRead(false);
    ProjectFile::readInto(*project, projectRead);

    // Each text must come back unchanged from both the settings file and the project file.
    for (int i = 0; i < texts.size(); ++i)
    {
        const auto key = "text" + juce::String(i);
        EXPECT_EQ(settingsRead.getValue(key), texts[i]) << key;
        EXPECT_EQ(projectRead.getValue(key), texts[i]) << key;
    }
}
