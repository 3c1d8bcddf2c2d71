#pragma once

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <functional>
#include <memory>

// The framework's message thread is the test's main thread, set up once for the whole binary.
// A bare virtual display has no window manager, so the window-manager atoms that a framework window
// looks up but does not create would be missing and its first window would fail. The connection
// stays open: a virtual display resets, and forgets its atoms, when its last client leaves.
class GuiJuceEnvironment : public ::testing::Environment
{
public:
    explicit GuiJuceEnvironment(std::function<void()> started = {}) : afterStart(std::move(started)) {}

    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isNotEmpty())
            atomKeeper = XOpenDisplay(nullptr);
        if (atomKeeper != nullptr)
            for (const char* name :
                 {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                  "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"})
                XInternAtom(atomKeeper, name, False);
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        if (afterStart)
            afterStart();
    }

    void TearDown() override
    {
        juce.reset();
        if (atomKeeper != nullptr)
            XCloseDisplay(atomKeeper);
        atomKeeper = nullptr;
    }

private:
    std::function<void()> afterStart;
    Display* atomKeeper = nullptr;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
