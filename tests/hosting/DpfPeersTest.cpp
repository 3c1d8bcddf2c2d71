/*
 * Runs Debian's dpf-plugins-vst plug-ins Kars, MVerb and 3 Band EQ through the host's VST 2
 * support. The fixture skips a test when Kars or MVerb is missing; its tests check that Kars turns
 * notes into sound, MVerb leaves a reverb tail after an impulse, parameters, programs and state
 * carry from one instance to another, and a hundred instances open and close. The display test
 * loads 3 Band EQ through VSTHost, shows and closes its editor four times, checks its pixel sizes
 * at each show and photographs the first and last.
 */
#include "HostingTestSupport.h"

#include "hosting/VSTHost.h"
#include "hosting/vst2/VSTPluginEditor.h"
#include "hosting/vst2/VSTPluginInstance.h"
#include "support/GuiTestSupport.h"

namespace
{
// Scans row by row and answers false at the first pixel with any brightness, true otherwise, an
// image with no pixels included.
bool isAllBlack(const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getBrightness() > 0.0f)
                return false;
    return true;
}
} // namespace

// Debian's dpf-plugins-vst: third-party Linux VST 2 plug-ins that the host must run as they are.
class DpfPeers : public ::testing::Test
{
protected:
    // A skip in SetUp also skips the test body, so each test may rely on both files being there.
    void SetUp() override
    {
        for (const char* name : {"Kars", "MVerb"})
            if (!juce::File(dpfPlugin(name)).existsAsFile())
                GTEST_SKIP() << "dpf-plugins-vst is not installed";
    }
};

TEST_F(DpfPeers, KarsMakesSoundFromNotes)
{
    auto kars = createVstInstance(dpfPlugin("Kars"), 0, 48000.0, 512);
    ASSERT_NE(kars, nullptr);
    EXPECT_TRUE(kars->acceptsMidi());
    EXPECT_EQ(kars->getPluginDescription().isInstrument, true);
    kars->prepareToPlay(48000.0, 512);

    // At least two channels, more if Kars reports more outputs, so processBlock gets a channel for
    // each.
    juce::AudioBuffer<float> buffer(juce::jmax(2, kars->getTotalNumOutputChannels()), 512);
    juce::MidiBuffer midi;
    buffer.clear();
    // A block without MIDI must be silent, exactly zero on channel 0, so the sound measured below
    // comes from the notes.
    kars->processBlock(buffer, midi);
    EXPECT_EQ(rms(buffer, 0), 0.0f);

    float loudest = 0.0f;
    for (int block = 0; block < 8; ++block)
    {
        midi.clear();
        if (block == 0)
            for (int note : {48, 55, 64})
                midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8)110), 16);
        buffer.clear();
        kars->processBlock(buffer, midi);
        loudest = juce::jmax(loudest, rms(buffer, 0));
    }
    EXPECT_GT(loudest, 0.001f);
    kars->releaseResources();
}

TEST_F(DpfPeers, MVerbProcessesAudio)
{
    auto mverb = createVstInstance(dpfPlugin("MVerb"), 0, 44100.0, 256);
    ASSERT_NE(mverb, nullptr);
    ASSERT_EQ(mverb->getTotalNumInputChannels(), 2);
    mverb->prepareToPlay(44100.0, 256);

    // An impulse leaves a reverb tail in the blocks after it.
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    float tail = 0.0f;
    for (int block = 0; block < 16; ++block)
    {
        buffer.clear();
        if (block == 0)
            for (int c = 0; c < 2; ++c)
                buffer.setSample(c, 0, 1.0f);
        mverb->processBlock(buffer, midi);
        // Blocks 0 to 2, the impulse and the two after it, are left out, so only the later tail
        // counts.
        if (block > 2)
            tail = juce::jmax(tail, rms(buffer, 0));
    }
    EXPECT_GT(tail, 0.0f);
    mverb->releaseResources();
}

TEST_F(DpfPeers, ParametersProgramsAndStateRoundTrip)
{
    for (const char* name : {"MVerb", "Kars"})
    {
        SCOPED_TRACE(name);
        auto source = createVstInstance(dpfPlugin(name));
        auto target = createVstInstance(dpfPlugin(name));
        ASSERT_NE(source, nullptr);
        ASSERT_NE(target, nullptr);

        auto& parameters = source->getParameters();
        ASSERT_GT(parameters.size(), 0);
        EXPECT_TRUE(parameters[0]->getName(100).isNotEmpty());

        // Only a plug-in with more than one program switches, and it does so before the parameters
        // are set, so the state taken holds both.
        if (source->getNumPrograms() > 1)
        {
            source->setCurrentProgram(1);
            EXPECT_EQ(source->getCurrentProgram(), 1);
        }
        for (auto* parameter : parameters)
            parameter->setValue(0.3f);
        // The values are read back rather than assumed to be 0.3, and the target is compared with
        // these within 1e-4.
        std::vector<float> values;
        for (auto* parameter : parameters)
            values.push_back(parameter->getValue());

        juce::MemoryBlock state;
        source->getStateInformation(state);
        ASSERT_GT(state.getSize(), 0u);
        target->setStateInformation(state.getData(), (int)state.getSize());

        EXPECT_EQ(target->getCurrentProgram(), source->getCurrentProgram());
        for (int i = 0; i < parameters.size(); ++i)
            EXPECT_NEAR(target->getParameters()[i]->getValue(), values[(size_t)i], 1.0e-4f) << i;
    }
}

TEST_F(DpfPeers, OpenAndClose100Times)
{
    // Under AddressSanitizer this also shows that nothing leaks per instance.
    for (int i = 0; i < 100; ++i)
    {
        // Even rounds load MVerb and odd rounds Kars, fifty each; the variable holds either.
        auto mverb = createVstInstance(dpfPlugin(i % 2 == 0 ? "MVerb" : "Kars"), 0, 44100.0, 128);
        ASSERT_NE(mverb, nullptr) << i;
        mverb->prepareToPlay(44100.0, 128);
        juce::AudioBuffer<float> buffer(2, 128);
        buffer.clear();
        juce::MidiBuffer midi;
        mverb->processBlock(buffer, midi);
        mverb->releaseResources();
    }
}

// DPF's 3 Band EQ draws its editor at the desktop's scale: over several Shows its window and the frame
// around it come up at the size it gives, in pixels, every time.
TEST(DpfPeersDisplay, ThreeBandEqEditorComesUpWholeAtEveryShow)
{
    // Without the fixture, this test checks for its own plug-in file.
    if (!juce::File(dpfPlugin("3BandEQ")).existsAsFile())
        GTEST_SKIP() << "dpf-plugins-vst is not installed";
    if (!hasDisplay())
        GTEST_SKIP() << "no display";

    VSTHost host(nullptr);
    juce::String error;
    auto processor = host.loadPluginFile(dpfPlugin("3BandEQ"), 44100.0, 512, error);
    ASSERT_NE(processor, nullptr) << error;
    auto& instance = dynamic_cast<VSTPluginInstance&>(*processor->getPluginInstance());
    const int shows = 4;
    for (int show = 1; show <= shows; ++show)
    {
        const juce::String when = "show " + juce::String(show);
        host.showEditorWindow(nullptr);
        auto* window = dynamic_cast<juce::DocumentWindow*>(host.getEditorWindow());
        ASSERT_NE(window, nullptr);
        auto* editor = dynamic_cast<VSTPluginEditor*>(window->getContentComponent());
        ASSERT_NE(editor, nullptr);
        const auto own = ownEditorSize(instance);
        EXPECT_GT(own.x, 100) << when;
        expectPixelsOfShow(*window, *editor, own, when);
        if (show == 1 || show == shows)
        {
            // DPF paints with OpenGL a moment after its window is up: the photograph waits for its paint.
            const auto photograph = [&]
            {
                return photographScreen(framePixelArea(*window));
            };
            // Waits, up to 10000, until the frame's photograph has a pixel brighter than black;
            // the snapshot then takes a fresh photograph.
            GuiTest::pumpUntil([&] { return !isAllBlack(photograph()); }, 10000);
            GuiTest::writeSnapshot(photograph(), scaleSuffix() + "_show" + juce::String(show));
        }
        // Closing through the close button must leave the host with no editor window; messages are
        // pumped before the next show opens.
        window->closeButtonPressed();
        EXPECT_EQ(host.getEditorWindow(), nullptr);
        pumpMessages(100);
    }
    keepLoadedLibrariesUntilExit();
    host.close();
    pumpMessages(100);
}
