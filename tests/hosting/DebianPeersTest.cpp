#include "HostingTestSupport.h"

#include "hosting/VSTHost.h"

// Debian's larger VST 2 plug-ins, run the way the player runs them.
namespace
{
const char* const zynAddSubFX = "/usr/lib/vst/ZynAddSubFX.so";
} // namespace

// ZynAddSubFX asserts on a largest block of one sample, which a first block of one sample used to give.
TEST(DebianPeers, ZynAddSubFXPlaysAfterAOneSampleFirstBlock)
{
    if (!juce::File(zynAddSubFX).existsAsFile())
        GTEST_SKIP() << "zynaddsubfx-vst is not installed";

    VSTHost host(nullptr);
    juce::String error;
    auto processor = host.loadPluginFile(zynAddSubFX, 44100.0, 256, error);
    ASSERT_NE(processor, nullptr) << error;
    processor->prepareToPlay(44100, 256); // as the player passes on the audio system's preparation

    juce::AudioBuffer<float> one(2, 1), block(2, 256);
    juce::MidiBuffer midi;
    one.clear();
    ASSERT_TRUE(processor->processBuffer(one, 0, 2, 44100, midi, nullptr));

    float loudest = 0.0f;
    for (int i = 0; i < 40; ++i)
    {
        midi.clear();
        if (i == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)110), 0);
        block.clear();
        processor->processBuffer(block, 0, 2, 44100, midi, nullptr);
        loudest = juce::jmax(loudest, rms(block, 0));
    }
    EXPECT_GT(loudest, 0.001f);
    host.close();
}

// LSP's Room Builder raises an X error in its own renderer when its editor opens; the process must live on.
TEST(DebianPeersDisplay, RoomBuilderEditorOpensWithoutEndingTheProcess)
{
    const juce::String roomBuilder = "/usr/lib/vst/lsp-plugins/room-builder-stereo.so";
    if (!juce::File(roomBuilder).existsAsFile())
        GTEST_SKIP() << "lsp-plugins-vst is not installed";
    if (!hasDisplay())
        GTEST_SKIP() << "no display";

    VSTHost host(nullptr);
    juce::String error;
    ASSERT_NE(host.loadPluginFile(roomBuilder, 44100.0, 512, error), nullptr) << error;
    host.showEditorWindow(nullptr);
    ASSERT_NE(host.getEditorWindow(), nullptr);
    pumpMessages(1500);
    EXPECT_TRUE(host.getEditorWindow()->isShowing());
    keepLoadedLibrariesUntilExit();
    host.close();
    pumpMessages(100);
}
