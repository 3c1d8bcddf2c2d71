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
        if (juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isNotEmpty())
            atoms = std::make_unique<WindowManagerAtoms>();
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
