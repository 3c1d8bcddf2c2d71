#include "HostingTestSupport.h"

#include "hosting/VSTHost.h"
#include "hosting/vst2/VSTPluginEditor.h"
#include "hosting/vst2/VSTPluginInstance.h"
#include "support/GuiTestSupport.h"

#include <chrono>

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

// LSP's Compressor Mono opens at the size its editor gives, in a window that shows all of it.
TEST(DebianPeersDisplay, LspCompressorEditorOpensAtItsOwnSize)
{
    const juce::String compressor = "/usr/lib/vst/lsp-plugins/compressor-mono.so";
    if (!juce::File(compressor).existsAsFile())
        GTEST_SKIP() << "lsp-plugins-vst is not installed";
    if (!hasDisplay())
        GTEST_SKIP() << "no display";

    VSTHost host(nullptr);
    juce::String error;
    auto processor = host.loadPluginFile(compressor, 44100.0, 512, error);
    ASSERT_NE(processor, nullptr) << error;
    host.showEditorWindow(nullptr);
    auto* window = dynamic_cast<juce::DocumentWindow*>(host.getEditorWindow());
    ASSERT_NE(window, nullptr);
    auto* editor = dynamic_cast<VSTPluginEditor*>(window->getContentComponent());
    ASSERT_NE(editor, nullptr);
    pumpMessages(2000);

    const auto own = ownEditorSize(dynamic_cast<VSTPluginInstance&>(*processor->getPluginInstance()));
    EXPECT_GT(own.x, 400);
    expectPixelsOfShow(*window, *editor, own, "opened");
    EXPECT_EQ(window->getContentComponent()->getScreenBounds(), editor->getScreenBounds());
    GuiTest::writeSnapshot(photographScreen(framePixelArea(*window)), scaleSuffix());

    keepLoadedLibrariesUntilExit();
    host.close();
    pumpMessages(100);
}

// LSP's Compressor Mono answers the sizes its window is given by asking for them. Over several Shows and
// closes, with every core busy, its frame comes up at the size its editor gives every time, shows all of it
// and stays still, each close costs less than a second of processor time, and the program is quiet while
// the editor is open.
TEST(DebianPeersDisplay, LspCompressorEditorSettlesOverShowAndCloseCycles)
{
    const juce::String compressor = "/usr/lib/vst/lsp-plugins/compressor-mono.so";
    if (!juce::File(compressor).existsAsFile())
        GTEST_SKIP() << "lsp-plugins-vst is not installed";
    if (!hasDisplay())
        GTEST_SKIP() << "no display";

    const LoadEveryCore load;
    VSTHost host(nullptr);
    juce::String error;
    auto processor = host.loadPluginFile(compressor, 44100.0, 512, error);
    ASSERT_NE(processor, nullptr) << error;
    auto& instance = dynamic_cast<VSTPluginInstance&>(*processor->getPluginInstance());
    const auto ownSize = [&instance]
    {
        return ownEditorSize(instance);
    };
    const int shows = 6;
    for (int show = 1; show <= shows; ++show)
    {
        host.showEditorWindow(nullptr);
        auto* window = dynamic_cast<juce::DocumentWindow*>(host.getEditorWindow());
        ASSERT_NE(window, nullptr);
        auto* editor = dynamic_cast<VSTPluginEditor*>(window->getContentComponent());
        ASSERT_NE(editor, nullptr);
        const auto frameHasOwnSize = [&]
        {
            const auto own = ownSize();
            return own.x > 400 && holdsOwnSize(editorPixelSizes(*window, *editor), own);
        };
        EXPECT_TRUE(GuiTest::pumpUntil(frameHasOwnSize, 20000)) << "show " << show;
        // What the plug-in still has to say about it: at a scale where its size is no whole number of units
        // it answers the pixel more it was given, and on a loaded machine its answers come late; its last
        // size follows once the hold they start ends. So the editor is still only once nothing has changed
        // for longer than a hold: not the editor, the plug-in's window, nor the size the plug-in reports.
        pumpUntilEditorSettles(*window, *editor, instance);

        ResizeCounter resizes;
        editor->addComponentListener(&resizes);
        const double cpu = cpuWhilePumping(2000);
        editor->removeComponentListener(&resizes);
        EXPECT_EQ(resizes.count, 0) << "show " << show;
        EXPECT_LT(cpu, 0.5 * sanitizerSlowdown) << "show " << show;

        const auto own = ownSize();
        EXPECT_GT(own.x, 400) << "show " << show;
        expectPixelsOfShow(*window, *editor, own, "show " + juce::String(show));
        EXPECT_EQ(window->getContentComponent()->getScreenBounds(), editor->getScreenBounds());
        if (show == 1 || show == shows)
            GuiTest::writeSnapshot(photographScreen(framePixelArea(*window)),
                                   scaleSuffix() + "_show" + juce::String(show));

        // What the close costs the message thread, not how long a busy machine keeps it waiting for a core.
        const double closing = threadCpuSecondsOf([window] { window->closeButtonPressed(); });
        EXPECT_LT(closing, 1.0 * sanitizerSlowdown) << "show " << show;
        EXPECT_EQ(host.getEditorWindow(), nullptr);
        pumpMessages(200);
    }

    keepLoadedLibrariesUntilExit();
    host.close();
    pumpMessages(100);
}

// LSP's Sidechain Multiband Compressor draws at a pixel size of its own and reports back the size its window
// is given. Opened on a desktop at 2x, or at 1x, whose scale then changes to the other and back twice, as a
// user who docks a laptop meets: its window keeps the pixels it opened with, and the editor around it takes
// them in the new scale's logical units, neither cut to a quarter nor stretched beyond the screen.
TEST(DebianPeersDisplay, LspEditorKeepsItsPixelsThroughScaleChanges)
{
    const juce::String compressor = "/usr/lib/vst/lsp-plugins/sc-mb-compressor-lr.so";
    if (!juce::File(compressor).existsAsFile())
        GTEST_SKIP() << "lsp-plugins-vst is not installed";
    if (!hasDisplay())
        GTEST_SKIP() << "no display";

    const auto startScale = desktopScale();
    for (const double opensAt : {2.0, 1.0})
    {
        SCOPED_TRACE("opened at " + juce::String(opensAt) + "x");
        changeDesktopScale(opensAt);
        VSTHost host(nullptr);
        juce::String error;
        auto processor = host.loadPluginFile(compressor, 44100.0, 512, error);
        ASSERT_NE(processor, nullptr) << error;
        auto& instance = dynamic_cast<VSTPluginInstance&>(*processor->getPluginInstance());
        host.showEditorWindow(nullptr);
        auto* window = dynamic_cast<juce::DocumentWindow*>(host.getEditorWindow());
        ASSERT_NE(window, nullptr);
        auto* editor = dynamic_cast<VSTPluginEditor*>(window->getContentComponent());
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(GuiTest::pumpUntil(
            [&]
            {
                return ownEditorSize(instance).x > 400 &&
                       holdsOwnSize(editorPixelSizes(*window, *editor), ownEditorSize(instance));
            },
            20000));
        pumpUntilEditorSettles(*window, *editor, instance);
        const auto own = ownEditorSize(instance);
        const auto opened = editorPixelSizes(*window, *editor);
        // Whole logical units at 2x hold its odd sides with a pixel to spare, which it reports back: a pixel
        // either way, never more.
        const auto near = [](juce::Point<int> a, juce::Point<int> b)
        {
            return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1;
        };
        for (const double scale : {3.0 - opensAt, opensAt, 3.0 - opensAt, opensAt})
        {
            const auto when = "at " + juce::String(scale) + "x";
            changeDesktopScale(scale);
            pumpUntilEditorSettles(*window, *editor, instance);
            const auto sizes = editorPixelSizes(*window, *editor);
            EXPECT_TRUE(near(ownEditorSize(instance), own))
                << when << ": it says " << ownEditorSize(instance).toString() << ", opened " << own.toString();
            EXPECT_TRUE(near(sizes.plugin, opened.plugin) && near(sizes.frame, opened.frame))
                << when << ": " << sizes << ", opened " << opened;
            EXPECT_TRUE(holdsOwnSize(sizes, ownEditorSize(instance))) << when << ": " << sizes;
        }
        window->closeButtonPressed();
        keepLoadedLibrariesUntilExit();
        host.close();
    }
    changeDesktopScale(startScale);
    pumpMessages(100);
}
