#pragma once

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include "support/WindowManagerAtoms.h"

#include <functional>
#include <memory>

// The framework's message thread is the test's main thread, set up once for the whole binary, with the
// window-manager atoms a bare virtual display lacks.
class GuiJuceEnvironment : public ::testing::Environment
{
public:
    explicit GuiJuceEnvironment(std::function<void()> started = {}) : afterStart(std::move(started)) {}

    void SetUp() override
    {
        const auto display = juce::SystemStats::getEnvironmentVariable("DISPLAY", {});
        if (display.isNotEmpty())
        {
            // A display that was asked for but cannot be reached fails the whole program at once: its
            // display tests would otherwise run on a display the framework never reached.
            atoms = std::make_unique<WindowManagerAtoms>();
            if (!atoms->isOpen())
                GTEST_FAIL() << "DISPLAY is " << display << ", but no X display answers there";
        }
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        if (afterStart)
            afterStart();
    }

    void TearDown() override
    {
        juce.reset();
        atoms.reset();
    }

private:
    std::function<void()> afterStart;
    std::unique_ptr<WindowManagerAtoms> atoms;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
