#pragma once

#include "support/GuiTestSupport.h"
#include "support/JackTestServer.h"
#include "support/PrivateDisplay.h"

#include <memory>

// A test that drives a real program on a virtual display of its own: the display is started before each
// test (skipped where Xvfb is not installed) and stopped after it, with the test's connection to it.
class PrivateDisplayTest : public GuiTest
{
protected:
    void SetUp() override
    {
        if (jack_test::findOnPath("Xvfb") == juce::File())
            GTEST_SKIP() << "Xvfb is not installed";
        screen = std::make_unique<PrivateDisplay>();
        ASSERT_TRUE(screen->getName().isNotEmpty()) << "no virtual display could be started";
        driver = std::make_unique<DisplayDriver>(screen->getName());
        ASSERT_TRUE(driver->isOpen());
    }
    void TearDown() override
    {
        driver.reset();
        screen.reset();
    }

    std::unique_ptr<PrivateDisplay> screen;
    std::unique_ptr<DisplayDriver> driver;
};
