// The plug-in's editor in a window that the host makes, as a VST host on Linux gives it one.

#include "PluginTestSupport.h"
#include "app/ControllerTestSupport.h"
#include "support/TestPaths.h"
#include "support/XImageCopy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

// After the test framework, whose own names the X headers' macros would replace.
#include "HostWindowTest.h"
#include <X11/Xutil.h>

#ifdef TN_PLUGIN_LIBRARY

namespace
{
class TonverraPluginDisplay : public HostWindowTest
{
protected:
    void SetUp() override
    {
        openHostWindow(960, 562, true);
        if (IsSkipped() || HasFatalFailure())
            return;

        home.quorvane().createDirectory();
        home.settingsFile().replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                            "  <VALUE name=\"eula-plugin\" val=\"1.0.0\"/>\n"
                                            "  <VALUE name=\"updatecheck\" val=\"0\"/>\n</PROPERTIES>\n");
    }

    // The host keeps calling idle while the editor is open; the plug-in runs its messages there.
    void idleFor(VSTEffect& effect, int milliseconds)
    {
        for (int waited = 0; waited < milliseconds; waited += 10)
        {
            effect.dispatch(effEditIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // What the host window shows, as an image of this process's framework.
    juce::Image capture(int width, int height)
    {
        XSync(display, False);
        XImage* x =
            XGetImage(display, hostWindow, 0, 0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
        if (x == nullptr)
            return juce::Image(juce::Image::RGB, width, height, true);
        return copyAndDestroyXImage(x, width, height);
    }

    // A click on the instrument gain's "<" button; false when the host window does not hold the editor's
    // one window.
    bool clickInstrumentGainDown() { return clickEditorAt(705, 404); }

    TemporaryHome home;
};

TEST_F(TonverraPluginDisplay, EditorShowsTheMainContentInTheHostWindowAndOpensAgain)
{
    VSTModule::Ptr module;
    auto effect = openEffect(juce::File(TN_PLUGIN_LIBRARY), module);
    ASSERT_NE(effect, nullptr);

    for (int opening = 0; opening < 2; ++opening)
    {
        ERect* rect = nullptr;
        ASSERT_EQ(effect->dispatch(effEditGetRect, 0, 0, &rect), 1);
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(rect->right - rect->left, 960);
        EXPECT_EQ(rect->bottom - rect->top, 562);

        ASSERT_EQ(effect->dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(hostWindow)), 1);
        EXPECT_EQ(countChildWindows(), 1u);
        idleFor(*effect, 1500);

        if (opening == 0)
        {
            const auto image = capture(960, 562);
            std::set<juce::uint32> colours;
            for (int y = 0; y < 562; y += 7)
                for (int x = 0; x < 960; x += 7)
                    colours.insert(image.getPixelAt(x, y).getARGB());
            EXPECT_GT(colours.size(), 20u); // a drawn page, not an empty window

            const auto folder = juce::File(TN_BINARY_DIR).getChildFile("artefacts/screens");
            folder.createDirectory();
            const auto file = folder.getChildFile("TonverraPluginDisplay_EditorInHostWindow.png");
            file.deleteFile();
            juce::FileOutputStream out(file);
            ASSERT_TRUE(out.openedOk());
            juce::PNGImageFormat().writeImageToStream(image, out);
        }

        EXPECT_EQ(effect->dispatch(effEditClose), 0);
        EXPECT_EQ(countChildWindows(), 0u);
    }
}

// Records the host callbacks the plug-in makes and the threads it makes them on.
struct HostCallbacks : VSTHostRequestHandler
{
    VstIntPtr handleHostRequest(VstInt32 opcode, VstInt32, VstIntPtr, void*, float) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        calls.emplace_back(opcode, std::this_thread::get_id());
        return 0;
    }

    std::mutex mutex;
    std::vector<std::pair<VstInt32, std::thread::id>> calls;
};

// A host's user-interface toolkit is rarely safe from other threads: what the editor makes the plug-in
// tell the host arrives on the thread that sends idle, even when the host sends it seldom.
TEST_F(TonverraPluginDisplay, WhatTheEditorTellsTheHostArrivesOnTheThreadThatSendsIdle)
{
    VSTModule::Ptr module;
    auto effect = openEffect(juce::File(TN_PLUGIN_LIBRARY), module);
    ASSERT_NE(effect, nullptr);
    HostCallbacks callbacks;
    effect->setHandler(&callbacks);
    ASSERT_EQ(effect->dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(hostWindow)), 1);
    idleFor(*effect, 1000);

    ASSERT_TRUE(clickInstrumentGainDown());
    for (int i = 0; i < 8; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        effect->dispatch(effEditIdle);
    }
    effect->dispatch(effEditClose);
    effect->setHandler(nullptr);

    const std::lock_guard<std::mutex> lock(callbacks.mutex);
    int automations = 0;
    for (const auto& [opcode, thread] : callbacks.calls)
    {
        automations += opcode == audioMasterAutomate ? 1 : 0;
        EXPECT_EQ(thread, std::this_thread::get_id()) << "opcode " << opcode;
    }
    EXPECT_GT(automations, 0);
}
// The host knows what it restores: a state it hands over while the editor is open is not told back as
// automation, while the user's click in the editor is.
TEST_F(TonverraPluginDisplay, ARestoreIsNotToldToTheHostButAClickInTheEditorIs)
{
    VSTModule::Ptr module;
    auto effect = openEffect(juce::File(TN_PLUGIN_LIBRARY), module);
    ASSERT_NE(effect, nullptr);
    HostCallbacks callbacks;
    effect->setHandler(&callbacks);
    ASSERT_EQ(effect->dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(hostWindow)), 1);
    idleFor(*effect, 1000);
    const auto automations = [&]
    {
        const std::lock_guard<std::mutex> lock(callbacks.mutex);
        return std::count_if(callbacks.calls.begin(), callbacks.calls.end(),
                             [](const auto& call) { return call.first == audioMasterAutomate; });
    };
    const auto before = automations();

    const juce::String state = "<Tonverra><VALUE name=\"instrumentgain\" val=\"0.6\"/>"
                               "<VALUE name=\"pitchbendrange\" val=\"5\"/></Tonverra>";
    juce::MemoryOutputStream chunk;
    chunk.writeInt(0x21324356);
    chunk.writeInt((int)state.getNumBytesAsUTF8());
    chunk.write(state.toRawUTF8(), state.getNumBytesAsUTF8() + 1);
    for (const bool onWorker : {false, true})
    {
        const auto restore = [&]
        {
            effect->dispatch(effSetChunk, 0, (VstIntPtr)chunk.getDataSize(),
                             const_cast<void*>(chunk.getData()));
        };
        if (onWorker)
            std::thread(restore).join();
        else
            restore();
        idleFor(*effect, 500);
        EXPECT_EQ(automations(), before) << (onWorker ? "restored on a worker" : "restored on this thread");
    }

    ASSERT_TRUE(clickInstrumentGainDown());
    for (int i = 0; i < 40 && automations() == before; ++i) // up to 10 s
        idleFor(*effect, 250);
    EXPECT_GT(automations(), before);
    effect->dispatch(effEditClose);
    effect->setHandler(nullptr);
}
} // namespace

#endif
