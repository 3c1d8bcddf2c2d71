/*
 * Tests that DisplayLayout::toLogical turns displays given in physical pixels with a scale into
 * logical areas. Each case builds its displays with the helper below, runs them through toLogical
 * in place, and compares each display's total and user areas with the expected ones, in input
 * order. Where there is more than one display, it also checks that each keeps its physical
 * top-left.
 */
#include "platform/DisplayLayout.h"

#include <gtest/gtest.h>

namespace
{
// Both areas are set to the same pixel rectangle, so that each check on totalArea and userArea
// tests the same conversion.
juce::Displays::Display physical(juce::Rectangle<int> pixels, double scale)
{
    juce::Displays::Display display;
    display.totalArea = display.userArea = pixels;
    display.scale = scale;
    return display;
}
} // namespace

// Where each display lies in logical units after the layout, and where its pixels begin.
TEST(DisplayLayout, EachDisplayLiesBesideTheOneItTouchesInThatOnesUnits)
{
    using Area = juce::Rectangle<int>;
    struct Case
    {
        const char* name;
        std::vector<juce::Displays::Display> displays;
        std::vector<Area> logical;
    };
    // Worked numbers: 1366x768 at 1.25x gives 1092.8 by 614.4, which round to 1093 by 614. A 1.5x
    // display 400 pixels across from a 2x one's left edge lies 400 / 2 = 200 logical units across.
    const std::vector<Case> cases = {
        {"one at 1.5x", {physical({0, 0, 2400, 1500}, 1.5)}, {{0, 0, 1600, 1000}}},
        {"one at 1.25x, rounded", {physical({0, 0, 1366, 768}, 1.25)}, {{0, 0, 1093, 614}}},
        {"a 1x one right of a 1.5x one",
         {physical({0, 0, 2400, 1500}, 1.5), physical({2400, 0, 1920, 1080}, 1.0)},
         {{0, 0, 1600, 1000}, {1600, 0, 1920, 1080}}},
        {"a 1.5x one left of a 1x one",
         {physical({0, 0, 1920, 1080}, 1.0), physical({-2400, 300, 2400, 1500}, 1.5)},
         {{0, 0, 1920, 1080}, {-1600, 300, 1600, 1000}}},
        {"a 1.5x one below a 2x one, across from its middle",
         {physical({0, 0, 3200, 2000}, 2.0), physical({400, 2000, 2400, 1500}, 1.5)},
         {{0, 0, 1600, 1000}, {200, 1000, 1600, 1000}}},
        {"a 1x one above a 1.5x one, listed first",
         {physical({0, -1080, 1920, 1080}, 1.0), physical({0, 0, 2400, 1500}, 1.5)},
         {{0, -1080, 1920, 1080}, {0, 0, 1600, 1000}}},
        {"three in a row, each placed from its neighbour",
         {physical({0, 0, 3200, 2000}, 2.0), physical({3200, 0, 1920, 1080}, 1.0),
          physical({5120, 0, 2400, 1500}, 1.5)},
         {{0, 0, 1600, 1000}, {1600, 0, 1920, 1080}, {3520, 0, 1600, 1000}}},
        {"none at the origin: the nearest one is placed first",
         {physical({2000, 0, 1920, 1080}, 1.0), physical({100, 0, 1900, 1000}, 2.0)},
         {{1000, 0, 1920, 1080}, {50, 0, 950, 500}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::Array<juce::Displays::Display> displays;
        for (const auto& display : c.displays)
            displays.add(display);
        DisplayLayout::toLogical(displays);
        // ASSERT rather than EXPECT, so that a changed count ends the case before the loop indexes
        // c.logical past its end.
        ASSERT_EQ((size_t)displays.size(), c.logical.size());
        for (int i = 0; i < displays.size(); ++i)
        {
            EXPECT_EQ(displays[i].totalArea, c.logical[(size_t)i]) << i;
            EXPECT_EQ(displays[i].userArea, c.logical[(size_t)i]) << i;
            // With one display, topLeftPhysical is left unchecked.
            if (displays.size() > 1)
            {
                EXPECT_EQ(displays[i].topLeftPhysical, c.displays[(size_t)i].totalArea.getTopLeft()) << i;
            }
        }
    }
}
