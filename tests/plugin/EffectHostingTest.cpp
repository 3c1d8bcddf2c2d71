// A plug-in library built on the effect base classes, loaded and run through the program's
// own VST host.

#include "PluginTestSupport.h"
#include "support/TestPaths.h"

#include "hosting/vst2/VSTPluginFormat.h"

#include <gtest/gtest.h>

// After the test framework, whose own names the X headers' macros would replace.
#include "HostWindowTest.h"

namespace
{
// Wraps openEffect for the test effect library; each caller declares the module handle just before
// this call and keeps it in the same scope as the returned effect.
std::unique_ptr<VSTEffect> openTestEffect(VSTModule::Ptr& module)
{
    return openEffect(testEffectFile, module);
}
} // namespace

// Reads the AEffect record and the dispatcher's answers straight from the plug-in, then checks
// that scanning the same file through VSTPluginFormat reports matching name, vendor, version and
// channel counts.
TEST(EffectHosting, RecordAndCharacteristicsReachTheHost)
{
    VSTModule::Ptr module;
    auto effect = openTestEffect(module);
    ASSERT_NE(effect, nullptr);
    // get() gives the raw record the plug-in filled in, so these fields are checked without any
    // dispatcher call.
    const AEffect& record = *effect->get();
    EXPECT_EQ(record.magic, kEffectMagic);
    EXPECT_EQ(record.numInputs, 2);
    EXPECT_EQ(record.numOutputs, 2);
    EXPECT_EQ(record.numPrograms, 2);
    EXPECT_EQ(record.numParams, 2);
    // Compared for equality, so any flag beyond these four also fails the test.
    EXPECT_EQ(record.flags,
              effFlagsHasEditor | effFlagsCanReplacing | effFlagsProgramChunks | effFlagsNoSoundInStop);
    // Four characters packed into one int, the first in the highest byte.
    EXPECT_EQ(record.uniqueID, ('T' << 24) | ('n' << 16) | ('F' << 8) | 'x');
    EXPECT_EQ(record.version, 7);

    EXPECT_EQ(effect->getText(effGetEffectName), "TN Test AudioEffectX");
    EXPECT_EQ(effect->getText(effGetVendorString), "Quorvane");
    // This vendor version is what the scan below reports as the text "42".
    EXPECT_EQ(effect->dispatch(effGetVendorVersion), 42);
    EXPECT_EQ(effect->dispatch(effGetVstVersion), 2400);
    EXPECT_EQ(effect->dispatch(effGetPlugCategory), kPlugCategUnknown);
    EXPECT_EQ(effect->dispatch(effGetCurrentMidiProgram), -1);
    EXPECT_EQ(effect->dispatch(effIdentify), kEffectIdentify);
    EXPECT_EQ(effect->dispatch(effKeysRequired), 0);

    // Each query with its expected canDo answer: 1 for yes, -1 for no and 0 for not known.
    const struct
    {
        const char* query;
        int answer;
    } canDo[] = {{"receiveVstEvents", 1}, {"sendVstMidiEvent", 1}, {"offline", -1}, {"bypass", 0}};
    for (const auto& c : canDo)
        EXPECT_EQ(effect->canDo(c.query), c.answer) << c.query;

    VSTPluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    // A single scan of the one file must yield exactly one description, which the checks below
    // compare with what the dispatcher answered above.
    format.findAllTypesForFile(found, testEffectFile.getFullPathName());
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0]->name, "TN Test AudioEffectX");
    EXPECT_EQ(found[0]->manufacturerName, "Quorvane");
    EXPECT_EQ(found[0]->version, "42");
    EXPECT_FALSE(found[0]->isInstrument);
    EXPECT_EQ(found[0]->numInputChannels, 2);
    EXPECT_EQ(found[0]->numOutputChannels, 2);
}

// Two separate instances of one library: the source's state reaches the target only through the
// chunk.
TEST(EffectHosting, ParametersProgramsAndChunks)
{
    auto source = createInstance(testEffectFile);
    auto target = createInstance(testEffectFile);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);

    auto& parameters = source->getParameters();
    ASSERT_EQ(parameters.size(), 2);
    EXPECT_EQ(parameters[0]->getName(32), "Gain");
    EXPECT_EQ(parameters[0]->getLabel(), "dB");
    EXPECT_EQ(parameters[0]->getCurrentValueAsText(), "0.000000"); // unity gain
    parameters[1]->setValue(0.25f);
    // The normalised 0.25 comes back as the text 25.00000 from the plug-in's own display.
    EXPECT_EQ(parameters[1]->getCurrentValueAsText(), "25.00000");

    EXPECT_EQ(source->getNumPrograms(), 2);
    EXPECT_EQ(source->getProgramName(0), "Clean");
    EXPECT_EQ(source->getProgramName(1), "Loud");
    source->setCurrentProgram(1);
    EXPECT_EQ(source->getCurrentProgram(), 1);
    // Program 1 carries a gain of normalised 1.0, so switching programs changes parameter values.
    EXPECT_FLOAT_EQ(parameters[0]->getValue(), 1.0f);
    source->changeProgramName(1, "Louder");
    EXPECT_EQ(source->getProgramName(1), "Louder");

    // Set after the program switch, so the chunk has to carry the current value and not only the
    // program.
    parameters[1]->setValue(0.625f);
    juce::MemoryBlock chunk;
    source->getStateInformation(chunk);
    // Three floats' worth of bytes; the target checks below show that the program and both
    // parameter values come back from it.
    EXPECT_EQ(chunk.getSize(), 3 * sizeof(float));

    // The target was never switched or set, so program 1 and both values can only come from the
    // chunk.
    target->setStateInformation(chunk.getData(), (int)chunk.getSize());
    EXPECT_EQ(target->getCurrentProgram(), 1);
    EXPECT_FLOAT_EQ(target->getParameters()[0]->getValue(), 1.0f);
    EXPECT_FLOAT_EQ(target->getParameters()[1]->getValue(), 0.625f);
}

TEST(EffectHosting, ProcessesReplacingAndSendsItsMidiBackWithSampleOffsets)
{
    auto effect = createInstance(testEffectFile);
    ASSERT_NE(effect, nullptr);
    EXPECT_TRUE(effect->acceptsMidi());
    EXPECT_TRUE(effect->producesMidi());
    effect->prepareToPlay(48000.0, 64);

    // The block matches the 64 samples that prepareToPlay announced.
    auto buffer = constantBlock(64, 0.25f);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 0);
    midi.addEvent(juce::MidiMessage::controllerEvent(3, 7, 90), 30);
    // On the block's last sample, so an echo one sample later would fall past the end; the check
    // below expects it kept at 63.
    midi.addEvent(juce::MidiMessage::noteOff(1, 60), 63);
    effect->processBlock(buffer, midi);

    // Gain 0.5 is unity: the output replaces the input with the same samples.
    EXPECT_FLOAT_EQ(buffer.getSample(0, 0), 0.25f);
    EXPECT_FLOAT_EQ(buffer.getSample(1, 63), 0.25f);

    // The effect echoes every event one sample later, the last one at the block's end.
    const auto events = midiEvents(midi);
    // Three and not six: after the call the buffer holds the plug-in's echoes, not the input
    // events as well.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].first, 1);
    EXPECT_TRUE(events[0].second.isNoteOn());
    EXPECT_EQ(events[1].first, 31);
    EXPECT_TRUE(events[1].second.isControllerOfType(7));
    EXPECT_EQ(events[1].second.getChannel(), 3);
    EXPECT_EQ(events[2].first, 63);
    EXPECT_TRUE(events[2].second.isNoteOff());

    // A block without events sends nothing back.
    midi.clear();
    // With 0.5 as unity, normalised 1.0 doubles the signal: 0.25 in, 0.5 out.
    effect->getParameters()[0]->setValue(1.0f);
    // Refilled because the last call replaced the samples in place.
    buffer = constantBlock(64, 0.25f);
    effect->processBlock(buffer, midi);
    EXPECT_TRUE(midi.isEmpty());
    EXPECT_FLOAT_EQ(buffer.getSample(0, 10), 0.5f);
    effect->releaseResources();
}

// Each library, including TN_PLUGIN_LIBRARY when the build defines it, must export these two
// symbols and no others.
TEST(EffectHosting, ExportsOnlyTheTwoEntryPoints)
{
    std::vector<juce::File> libraries{testEffectFile, testProcessorFile};
#ifdef TN_PLUGIN_LIBRARY
    libraries.emplace_back(TN_PLUGIN_LIBRARY);
#endif
    for (const auto& library : libraries)
        EXPECT_EQ(exportedSymbols(library), (std::set<std::string>{"VSTPluginMain", "main"}))
            << library.getFullPathName();
}

// A hundred load, run and unload cycles must leave the thread count as it was and the library
// unmapped.
TEST(EffectHosting, LoadingAndUnloadingLeavesNoThreadAndNoLibrary)
{
    // Counted before the first load, so any thread the library starts and leaves running shows as
    // a difference.
    const int threadsBefore = countThreads();
    for (int cycle = 0; cycle < 100; ++cycle)
    {
        // Both handles live for one cycle; the effect, declared after the module, is destroyed
        // before it.
        VSTModule::Ptr module;
        auto effect = openTestEffect(module);
        ASSERT_NE(effect, nullptr);
        // The sample rate travels in the float argument, the block size below in the integer
        // value.
        effect->dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
        effect->dispatch(effSetBlockSize, 0, 32);
        // Value 1 switches the effect on before processing, value 0 switches it off after.
        effect->dispatch(effMainsChanged, 0, 1);
        float left[32] = {}, right[32] = {};
        float* channels[2] = {left, right};
        // Calls processReplacing from the record itself, with the same channel arrays as input and
        // output.
        effect->get()->processReplacing(effect->get(), channels, channels, 32);
        effect->dispatch(effMainsChanged, 0, 0);
    }
    EXPECT_EQ(countThreads(), threadsBefore);
    EXPECT_FALSE(isMapped(testEffectFile));
}

// Needs an X display: an editor puts its window into one the host gives it.
class EffectHostingDisplay : public HostWindowTest
{
protected:
    // An unmapped 1000 by 600 host window; openHostWindow skips the test when no display is named.
    void SetUp() override { openHostWindow(1000, 600, false); }

    // Asks for the editor's size, opens it in the host window, idles it and closes it again.
    void openAndClose(VSTEffect& effect, int width, int height)
    {
        // The plug-in writes a pointer to its own ERect into rect.
        ERect* rect = nullptr;
        EXPECT_EQ(effect.dispatch(effEditGetRect, 0, 0, &rect), 1);
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(rect->right - rect->left, width);
        EXPECT_EQ(rect->bottom - rect->top, height);

        // The host window's id is passed in the pointer argument.
        EXPECT_EQ(effect.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(hostWindow)), 1);
        EXPECT_EQ(countChildWindows(), 1u);
        for (int i = 0; i < 5; ++i)
            effect.dispatch(effEditIdle);
        // Closing must remove the editor's window, leaving the host window with no child.
        EXPECT_EQ(effect.dispatch(effEditClose), 0);
        EXPECT_EQ(countChildWindows(), 0u);
    }
};

TEST_F(EffectHostingDisplay, EditorOpensInTheHostWindowAndCloses)
{
    VSTModule::Ptr module;
    auto effect = openTestEffect(module);
    ASSERT_NE(effect, nullptr);
    openAndClose(*effect, 320, 200);

    // Key codes reach the editor while it is open.
    effect->dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(hostWindow));
    // With the same value and float argument, 'a' is answered 1 and 'b' 0.
    EXPECT_EQ(effect->dispatch(effEditKeyDown, 'a', 3, nullptr, 1.0f), 1);
    EXPECT_EQ(effect->dispatch(effEditKeyDown, 'b', 3, nullptr, 1.0f), 0);
    effect->dispatch(effEditClose);
}

TEST_F(EffectHostingDisplay, WrappedProcessorsEditorOpensInTheHostWindowAndCloses)
{
    VSTModule::Ptr module;
    auto effect = openEffect(testProcessorFile, module);
    ASSERT_NE(effect, nullptr);
    // Two rounds, so the editor must open again after it has been closed.
    for (int i = 0; i < 2; ++i)
        openAndClose(*effect, 300, 150);
}
