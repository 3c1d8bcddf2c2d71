#pragma once

#include "app/resources/ResourceArchive.h"
#include "support/GuiTestSupport.h"
#include "ui/toolkit/TNLookAndFeel.h"

// The guitar edition's archive and look and feel, made the framework default for the test.
class ToolkitTest : public GuiTest
{
protected:
    static constexpr juce::uint32 primary = 0xff682941, secondary = 0xffa64165;

    void SetUp() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
        // Fonts looked up by name before this look and feel was the default must not stay cached.
        juce::Typeface::clearTypefaceCache();
    }
    void TearDown() override { juce::LookAndFeel::setDefaultLookAndFeel(nullptr); }

    ResourceArchive archive{juce::Colour(primary), juce::Colour(secondary)};
    TNLookAndFeel lookAndFeel{&archive};
};
