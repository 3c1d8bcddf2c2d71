#include "platform/DesktopScales.h"

#include <gtest/gtest.h>

// The key's value as dconf prints it: each output's scale in eighths; anything else names no scale.
TEST(DesktopScales, ReadsEachOutputsScaleInEighths)
{
    using Scales = std::map<juce::String, double>;
    const std::vector<std::pair<juce::String, Scales>> cases = {
        {"{'screen': 12}\n", {{"screen", 1.5}}},
        {"{'eDP-1': 10, 'HDMI-1': 8}", {{"eDP-1", 1.25}, {"HDMI-1", 1.0}}},
        {"{'DP-2': 16}", {{"DP-2", 2.0}}},
        {"", {}},
        {"@a{si} {}", {}},
        {"{'eDP-1': 0, 'DP-1': -8, 'HDMI-1': 'twelve', 'DP-2': 12}", {{"DP-2", 1.5}}},
        {"[12]", {}},
        {"uint32 2", {}},
    };
    for (const auto& [value, scales] : cases)
        EXPECT_EQ(DesktopScales::parse(value), scales) << value;
}
