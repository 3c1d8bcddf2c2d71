// The plug-in deliverable, loaded and run through the program's own VST host.

#include "PluginHome.h"
#include "support/TestPaths.h"
#include "PluginTestSupport.h"
#include "recognition/GuitarAudioFixture.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <optional>
#include <thread>

#ifdef TN_PLUGIN_LIBRARY

namespace
{
// Set by the build to the plug-in's library; without it, the whole file compiles to nothing.
const juce::File pluginFile{TN_PLUGIN_LIBRARY};

// Records every value change a listened parameter reports, in order, and ignores gestures; an
// empty list means no change was sent back as automation.
struct AutomationWatcher : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int index, float value) override { received.emplace_back(index, value); }
    void parameterGestureChanged(int, bool) override {}
    std::vector<std::pair<int, float>> received;
};

// The instance number in the welcome line of the newest instance.
int newestInstanceNumber(const juce::StringArray& log)
{
    // Searches from the end so that the newest welcome line wins; the number is read just after
    // the first opening parenthesis, and -1 means no instance logged one.
    for (int i = log.size(); --i >= 0;)
        if (log[i].startsWith("Tonverra 1.0.0 - VST ("))
            return log[i].fromFirstOccurrenceOf("(", false, false).getIntValue();
    return -1;
}

TEST(TonverraPlugin, RecordAnswersAndEditorSizeAreThePlugins)
{
    PluginHome home;
    VSTModule::Ptr module;
    auto effect = openEffect(pluginFile, module);
    ASSERT_NE(effect, nullptr);
    // The AEffect record as the plug-in filled it in, read directly rather than through the
    // framework.
    const AEffect& record = *effect->get();
    EXPECT_EQ(record.numInputs, 2);
    EXPECT_EQ(record.numOutputs, 2);
    EXPECT_EQ(record.numPrograms, 1);
    EXPECT_EQ(record.numParams, 10);
    // The flags must match exactly, so any extra flag, such as a synth flag, fails the test.
    EXPECT_EQ(record.flags,
              effFlagsHasEditor | effFlagsCanReplacing | effFlagsProgramChunks | effFlagsNoSoundInStop);
    // Four characters packed into one int, the first in the highest byte.
    EXPECT_EQ(record.uniqueID, ('Q' << 24) | ('v' << 16) | ('T' << 8) | 'n');
    EXPECT_EQ(record.version, 100);
    EXPECT_EQ(record.initialDelay, 0);
    EXPECT_FALSE(effect->isSynth());

    EXPECT_EQ(effect->getText(effGetEffectName), "Tonverra");
    EXPECT_EQ(effect->getText(effGetProductString), "Tonverra");
    EXPECT_EQ(effect->getText(effGetVendorString), "Quorvane");
    // The vendor version from the dispatcher must agree with the record's version, 100.
    EXPECT_EQ(effect->dispatch(effGetVendorVersion), 100);
    EXPECT_EQ(effect->getText(effGetProgramName), "Tonverra");

    // Each query is paired with the answer a host expects: 1 for yes, -1 for no, 0 for unknown.
    // The lowercase sendvstevents checks that matching is case-sensitive.
    const std::pair<const char*, int> canDo[] = {{"receiveVstEvents", 1},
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
                                                 {"sendvstevents", 0}};
    for (const auto& [query, answer] : canDo)
        EXPECT_EQ(effect->canDo(query), answer) << query;

    ERect* rect = nullptr;
    // The plug-in answers through a pointer it fills in, and the editor size must be 960 by 562.
    EXPECT_EQ(effect->dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 960);
    EXPECT_EQ(rect->bottom - rect->top, 562);

    // Indices outside the ten settings read as nothing and change nothing.
    record.setParameter(effect->get(), 12, 0.3f);
    // Index 12 lies beyond the ten parameters, so the write must be ignored and the read must give
    // 0.
    EXPECT_EQ(record.getParameter(effect->get(), 12), 0.0f);
}

TEST(TonverraPlugin, ParametersAreTheTenSettingsWithTheirDefaultsAndTexts)
{
    PluginHome home;
    auto instance = createInstance(pluginFile);
    ASSERT_NE(instance, nullptr);
    const auto& parameters = instance->getParameters();
    ASSERT_EQ(parameters.size(), 10);

    struct Expected
    {
        const char* name;
        float value;
        const char* text;
    };
    // A negative expected value skips the value checks and a null text skips the text check, since
    // the sensitivity follows the current preset; the bend range's default of 1/11 reads 2.
    const Expected expected[] = {{"Sensitivity", -1.0f, nullptr},
                                 {"Pitch Prediction", 1.0f, "12"},
                                 {"Recognition Type", 1.0f, "Polyphonic"},
                                 {"Pitch Bends", 0.0f, "0"},
                                 {"Pitch Bend Range", 1.0f / 11.0f, "2"},
                                 {"Pitch Shift", 0.5f, "0"},
                                 {"Sustain", 0.0f, "Defined by instrument"},
                                 {"MIDI Velocity", 0.5f, "50"},
                                 {"Instrument Gain", 0.5f, "50"},
                                 {"Effect Gain", 0.5f, "50"}};
    for (int i = 0; i < 10; ++i)
    {
        const auto& e = expected[i];
        auto* p = parameters[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(p->getName(64), e.name);
        if (e.value >= 0.0f)
        {
            EXPECT_FLOAT_EQ(p->getValue(), e.value);
            EXPECT_FLOAT_EQ(p->getDefaultValue(), e.value);
        }
        if (e.text != nullptr)
        {
            EXPECT_EQ(p->getCurrentValueAsText(), e.text);
        }
    }
    // The sensitivity is the current preset's, shown in percent.
    EXPECT_EQ(parameters[0]->getCurrentValueAsText(),
              juce::String(juce::roundToInt(parameters[0]->getValue() * 100.0f)));
}

// The host knows what it set: its own changes apply, rounded where the setting has steps, and are not
// sent back to it as automation.
TEST(TonverraPlugin, HostChangesApplyWithTheSettingsStepsAndAreNotSentBack)
{
    PluginHome home;
    auto instance = createInstance(pluginFile);
    ASSERT_NE(instance, nullptr);
    const auto& parameters = instance->getParameters();
    // Listens on all ten parameters, so a change echoed as automation on any of them shows up.
    AutomationWatcher watcher;
    for (auto* p : parameters)
        p->addListener(&watcher);

    // Full scale reads 12, while the default of 1/11 read 2 in the test above.
    parameters[4]->setValue(1.0f); // the bend range: 12
    EXPECT_EQ(parameters[4]->getCurrentValueAsText(), "12");
    // 0.4 rounds down to the first step of the recognition type, which reads Monophonic, where the
    // default 1.0 read Polyphonic.
    parameters[2]->setValue(0.4f); // rounds to monophonic
    EXPECT_EQ(parameters[2]->getCurrentValueAsText(), "Monophonic");
    // The text is that of the value waiting for the plug-in's loop; once the loop applies it, the value
    // reads back by the setting's steps.
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         parameters[2]->getValue() != 0.0f && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // After up to 5 seconds of polling, the stored value must have snapped to the step at 0.0.
    EXPECT_FLOAT_EQ(parameters[2]->getValue(), 0.0f);
    parameters[5]->setValue(0.76f); // shift 48 * 0.76 = 36.48, rounded 36, - 24 = 12
    EXPECT_EQ(parameters[5]->getCurrentValueAsText(), "12");
    // None of the three host changes may reach the listener.
    EXPECT_TRUE(watcher.received.empty());

    // Removed while the watcher is still alive; the watcher is destroyed before the instance.
    for (auto* p : parameters)
        p->removeListener(&watcher);
}

TEST(TonverraPlugin, StateChunkCarriesTheProjectAndRestoresIntoANewInstance)
{
    PluginHome home;
    juce::MemoryBlock chunk;
    {
        // The source instance lives only in this scope, so the chunk is restored into an instance
        // made after it is gone.
        auto source = createInstance(pluginFile);
        ASSERT_NE(source, nullptr);
        source->getParameters()[4]->setValue(1.0f);
        source->getParameters()[8]->setValue(0.25f);
        source->getStateInformation(chunk);
    }
    // The chunk must exceed the eight header bytes, so there is text to parse.
    ASSERT_GT(chunk.getSize(), 8u);
    // The framework's packed XML: magic number, text length, the text and its terminator.
    juce::MemoryInputStream in(chunk, false);
    EXPECT_EQ((juce::uint32)in.readInt(), 0x21324356u);
    const auto length = (size_t)in.readInt();
    // Eight header bytes, the text and one terminator byte must make up the whole chunk: a
    // 500-byte text gives 509.
    EXPECT_EQ(length + 9, chunk.getSize());
    // The text starts right after the two 4-byte header ints.
    const auto xml = juce::parseXML(juce::String::fromUTF8((const char*)chunk.getData() + 8, (int)length));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "Tonverra");
    std::map<juce::String, juce::String> values;
    // Maps each VALUE element's name to its val; a later duplicate name would overwrite an earlier
    // one.
    for (auto* e : xml->getChildWithTagNameIterator("VALUE"))
        values[e->getStringAttribute("name")] = e->getStringAttribute("val");
    // The bend range is stored as its plain step, 12, while the instrument gain stores 0.25, which
    // the restored instance shows as 25.
    EXPECT_EQ(values["pitchbendrange"], "12");
    EXPECT_EQ(values["instrumentgain"], "0.25");
    EXPECT_EQ(values["instrumentplugin64"], "Test Piano (Built-in)");
    EXPECT_EQ(values.count("midiprocessor1"), 1u);
    // The plug-in logs the exact size of the chunk it handed out.
    EXPECT_TRUE(home.log().contains("Get State: " + juce::String((int)chunk.getSize()) + " bytes"));

    auto target = createInstance(pluginFile);
    ASSERT_NE(target, nullptr);
    AutomationWatcher watcher;
    target->getParameters()[4]->addListener(&watcher);
    // Restoring must bring the bend range back to full scale without notifying the listener.
    target->setStateInformation(chunk.getData(), (int)chunk.getSize());
    EXPECT_FLOAT_EQ(target->getParameters()[4]->getValue(), 1.0f);
    EXPECT_EQ(target->getParameters()[8]->getCurrentValueAsText(), "25");
    EXPECT_TRUE(home.log().contains("Set State: " + juce::String((int)chunk.getSize()) + " bytes"));
    EXPECT_TRUE(watcher.received.empty()); // the host knows what it restored: none of it is automation
    target->getParameters()[4]->removeListener(&watcher);

    // Damaged chunks change nothing: a wrong magic number, a length past the end, no data at all.
    target->getParameters()[4]->setValue(0.0f);
    auto wrongMagic = chunk;
    // Flipping bits in the first byte breaks the magic number; halving the chunk below leaves a
    // stated length that runs past the end.
    static_cast<char*>(wrongMagic.getData())[0] ^= 0x5a;
    auto cut = juce::MemoryBlock(chunk.getData(), chunk.getSize() / 2);
    const juce::String notTaken =
        "The host's restore of Tonverra's state failed: the state it handed over is not one Tonverra saved, "
        "or it is damaged. Tonverra kept the set-up it had, which a save of the host's project now stores in "
        "place of that state.";
    // Taken before the damaged restores, because the message must not be in the log yet.
    const int errorsBefore = home.log().indexOf(notTaken);
    for (auto* damaged : {&wrongMagic, &cut})
        target->setStateInformation(damaged->getData(), (int)damaged->getSize());
    // A zero size is the third damaged case, and it must not log the message, since the count
    // below expects two.
    target->setStateInformation(chunk.getData(), 0);
    // The value set to 0 just before survives all three cases, so no damaged chunk changed it.
    EXPECT_FLOAT_EQ(target->getParameters()[4]->getValue(), 0.0f);
    EXPECT_EQ(errorsBefore, -1);
    int errors = 0;
    for (const auto& line : home.log())
        errors += line == notTaken ? 1 : 0;
    // Exactly two messages: one for the wrong magic number and one for the cut chunk.
    EXPECT_EQ(errors, 2);

    // A state element of another name restores as well.
    xml->setTagName("Other");
    xml->getChildByAttribute("name", "pitchbendrange")->setAttribute("val", "7");
    juce::MemoryBlock renamed;
    juce::AudioProcessor::copyXmlToBinary(*xml, renamed);
    target->setStateInformation(renamed.getData(), (int)renamed.getSize());
    // Reading 7 shows that the root name is not checked on restore.
    EXPECT_EQ(target->getParameters()[4]->getCurrentValueAsText(), "7");
}

TEST(TonverraPlugin, InstancesAreNumberedInTheOrderTheyAreMadeAndNumbersAreNotReused)
{
    PluginHome home(false);
    VSTModule::Ptr module;
    auto first = openEffect(pluginFile, module);
    ASSERT_NE(first, nullptr);
    const int n = newestInstanceNumber(home.log());
    ASSERT_GT(n, 0);
    VSTModule::Ptr sameModule;
    // While module still holds the library, a second load continues the plug-in's count, so the
    // new instance is n + 1.
    auto second = openEffect(pluginFile, sameModule);
    EXPECT_EQ(newestInstanceNumber(home.log()), n + 1);
    first.reset();
    // Closing the first instance does not free its number: the third instance gets n + 2, not n.
    auto third = openEffect(pluginFile, sameModule);
    EXPECT_EQ(newestInstanceNumber(home.log()), n + 2);
}

// Generated guitar audio through the plug-in: the recognised notes come back as MIDI, the host's own
// MIDI passes through, and once running the block allocates nothing.
TEST(TonverraPlugin, GuitarAudioBecomesMidiAndHostMidiPassesThrough)
{
    PluginHome home;
    // The same block size serves both the description and prepareToPlay.
    constexpr int block = 256;
    auto instance = createInstance(pluginFile, 44100.0, block);
    ASSERT_NE(instance, nullptr);
    instance->prepareToPlay(44100.0, block);

    // 2.5 s at 44100 Hz is 110250 samples, or 430 full blocks of 256; the last 170 samples are
    // never processed.
    std::vector<float> guitar((size_t)(44100 * 2.5), 0.0f);
    // Two plucks, whose notes 52 and 57 are the ones expected back as note-on and note-off.
    guitar_audio::addPluck(guitar, 44100.0, 0.2, 52, 0.3, 1.0);
    guitar_audio::addPluck(guitar, 44100.0, 1.3, 57, 0.3, 2.1);

    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    // Reserved up front, so adding events during processing need not grow the buffer on the
    // processing thread.
    midi.ensureSize(8192);
    std::vector<int> notesOn, notesOff;
    std::vector<std::pair<int, juce::MidiMessage>> hostNoteBack;
    juce::int64 allocations = 0;
    // The take runs twice on a processing thread of the host's; the second time every chord and
    // snapshot size has been met before.
    std::thread host(
        [&]
        {
            // The vectors are cleared at the start of each take, so only the second take's notes
            // are checked, and only the second take is counted.
            for (int take = 0; take < 2; ++take)
            {
                notesOn.clear();
                notesOff.clear();
                hostNoteBack.clear();
                // Stops at the last full block; index counts blocks so the host note can be
                // placed.
                for (size_t at = 0, index = 0; at + block <= guitar.size(); at += block, ++index)
                {
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.copyFrom(ch, 0, guitar.data() + at, block);
                    midi.clear();
                    // At block 3, a host note-on on channel 16 goes in at sample 77; its channel
                    // tells it apart from recognised notes.
                    if (index == 3)
                        midi.addEvent(juce::MidiMessage::noteOn(16, 100, (juce::uint8)90), 77);
                    {
                        // Optional, so the counter is live only around processBlock in the second
                        // take, and only where counting works.
                        std::optional<AllocationCounter> counter;
                        if (take == 1 && AllocationCounter::isAvailable())
                            counter.emplace();
                        instance->processBlock(buffer, midi);
                        if (counter)
                            allocations += counter->getCount();
                    }
                    // The same MIDI buffer now holds the plug-in's output, which is read after
                    // each block.
                    for (const auto& [position, message] : midiEvents(midi))
                    {
                        // Note-ons on channel 16 are the host's; every other note-on or note-off
                        // counts as recognised.
                        if (message.getChannel() == 16 && message.isNoteOn())
                            hostNoteBack.emplace_back(position, message);
                        else if (message.isNoteOn())
                            notesOn.push_back(message.getNoteNumber());
                        else if (message.isNoteOff())
                            notesOff.push_back(message.getNoteNumber());
                    }
                }
            }
        });
    // Joined before the checks, so nothing writes the vectors any more.
    host.join();
    instance->releaseResources();

    EXPECT_EQ(notesOn, (std::vector<int>{52, 57}));
    EXPECT_EQ(notesOff, (std::vector<int>{52, 57}));
    // The host's note leaves at the sample it came in at.
    ASSERT_EQ(hostNoteBack.size(), 1u);
    // Position 77 must come back unchanged within its block.
    EXPECT_EQ(hostNoteBack[0].first, 77);
    EXPECT_EQ(hostNoteBack[0].second.getNoteNumber(), 100);
    // Where counting is unavailable, nothing is added and this holds trivially.
    EXPECT_EQ(allocations, 0);
}

TEST(TonverraPlugin, TwoInstancesPlayTheirOwnSettings)
{
    PluginHome home;
    auto a = createInstance(pluginFile, 44100.0, 256);
    auto b = createInstance(pluginFile, 44100.0, 256);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // 36/48 of full scale is step 36, which after the offset of -24 is +12, as in the host-changes
    // test.
    a->getParameters()[5]->setValue(36.0f / 48.0f); // shift +12 in the first only
    a->prepareToPlay(44100.0, 256);
    b->prepareToPlay(44100.0, 256);

    std::vector<float> guitar((size_t)(44100 * 1.2), 0.0f);
    guitar_audio::addPluck(guitar, 44100.0, 0.1, 52, 0.3, 0.9);
    std::set<int> notesA, notesB;
    juce::AudioBuffer<float> buffer(2, 256);
    // Both instances process each block of the same audio in turn through one shared buffer, which
    // is recopied before each call because processBlock writes into it.
    for (size_t at = 0; at + 256 <= guitar.size(); at += 256)
        for (auto [instance, notes] : {std::pair{a.get(), &notesA}, std::pair{b.get(), &notesB}})
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom(ch, 0, guitar.data() + at, 256);
            // A fresh MIDI buffer per call keeps each instance's notes apart.
            juce::MidiBuffer midi;
            instance->processBlock(buffer, midi);
            for (const auto& [position, message] : midiEvents(midi))
                if (message.isNoteOn())
                    notes->insert(message.getNoteNumber());
        }
    // Note 52 shifted by +12 gives 64 in the first instance, while the second keeps 52, so the
    // setting is not shared.
    EXPECT_EQ(notesA, std::set<int>{64});
    EXPECT_EQ(notesB, std::set<int>{52});
}

TEST(TonverraPlugin, AHundredLoadsAndUnloadsLeaveNoThreadNoLibraryAndTheHostsHandlers)
{
    PluginHome home(false);
    struct sigaction before = {};
    // The SIGSEGV handler before the cycles, to be compared afterwards; the plug-in must leave it
    // as it found it.
    sigaction(SIGSEGV, nullptr, &before);
    // Counted before the first load; countThreads has already started ThreadSanitizer's own
    // thread.
    const int threadsBefore = countThreads();
    for (int cycle = 0; cycle < 100; ++cycle)
    {
        // Module and effect are scoped to the cycle, and the effect is destroyed first, so each
        // cycle releases its library before the next load.
        VSTModule::Ptr module;
        auto effect = openEffect(pluginFile, module);
        ASSERT_NE(effect, nullptr);
        effect->dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
        effect->dispatch(effSetBlockSize, 0, 64);
        // The usual host start order: rate, then block size, then processing on.
        effect->dispatch(effMainsChanged, 0, 1);
        float left[64] = {}, right[64] = {};
        float* channels[2] = {left, right};
        // The same buffers serve as both input and output.
        effect->get()->processReplacing(effect->get(), channels, channels, 64);
        effect->dispatch(effMainsChanged, 0, 0);
    }
    EXPECT_EQ(countThreads(), threadsBefore);
    // Once the last module is released, the library must no longer be mapped.
    EXPECT_FALSE(isMapped(pluginFile));
    struct sigaction after = {};
    sigaction(SIGSEGV, nullptr, &after);
    // Only the handler pointers are compared.
    EXPECT_EQ((void*)after.sa_sigaction, (void*)before.sa_sigaction);
}
} // namespace

#endif
