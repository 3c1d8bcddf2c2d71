/*
 * Checks the product information set by setProductInfo or by constructing a TonverraInterface.
 * This covers each kind's name, instrument word and theme colours, the version, build word, host
 * name and word size, and the instance and sustain-type names. The information is read through
 * free functions, so it outlives each controller. Tests that change the kind set kind 10 again at
 * the end for the tests that follow.
 */
#include "ControllerTestSupport.h"

#include "core/ProductInfo.h"

#include <gtest/gtest.h>

namespace
{
struct ProductCase
{
    int kind;
    const char* name;
    const char* instrument;
    juce::uint32 primary, secondary;
};

// Kind 40 is not a listed product. It gives the first product's name, the undefined instrument
// text and the same colours as kind 100.
const ProductCase products[] = {
    {10, "Tonverra", "Guitar", 0xff682941, 0xffa64165},
    {20, "Grumbell", "Bass", 0xff00467a, 0xff0095c4},
    {30, "Arcolet", "Violin", 0xff208a40, 0xff20a5c4},
    {100, "Skelvane", "Skelvane", 0xff806600, 0xffddaa00},
    {40, "Tonverra", "UNDEFINED INSTRUMENT", 0xff806600, 0xffddaa00},
};

TEST(ProductInfo, EachKindHasItsNameInstrumentWordAndThemeColours)
{
    for (const auto& c : products)
    {
        setProductInfo(c.kind, "1.0.0", "Standalone");
        EXPECT_EQ(getProductKind(), c.kind);
        EXPECT_EQ(getProductName(), c.name) << c.kind;
        EXPECT_EQ(getInstrumentName(), c.instrument) << c.kind;
        EXPECT_EQ(themeColoursOfKind(c.kind).primary.getARGB(), c.primary) << c.kind;
        EXPECT_EQ(themeColoursOfKind(c.kind).secondary.getARGB(), c.secondary) << c.kind;
    }
    EXPECT_EQ(getUndefinedText(), "Undefined");
    setProductInfo(10, "1.0.0", "Standalone");
}

TEST(ProductInfo, ControllerRecordsVersionBuildWordAndHostName)
{
    TemporaryHome home;
    TonverraInterface controller(10, "1.0.0", "VST", TonverraInterface::Shell::plugin, "Some Host");
    EXPECT_EQ(getVersionText(), "1.0.0");
    EXPECT_EQ(getBuildWord(), "VST");
    EXPECT_EQ(getHostName(), "Some Host");
    // The expected text comes from the pointer size, so an 8-byte pointer gives 8 * 8 = 64 and
    // "64-bit".
    EXPECT_EQ(getWordSizeText(), juce::String((int)sizeof(void*) * 8) + "-bit");
}

TEST(ProductInfo, InstanceNamesPerKindAndShell)
{
    for (const auto& c : products)
    {
        TemporaryHome home;
        TonverraInterface standalone(c.kind, "1.0.0", "Standalone");
        // A standalone instance has no index, so its name is the undefined text.
        EXPECT_EQ(standalone.getInstanceName(), "Undefined");

        TonverraInterface plugin(c.kind, "1.0.0", "VST", TonverraInterface::Shell::plugin, "Host");
        EXPECT_EQ(plugin.getInstanceIndex(), -1);
        // Plug-in instance names count from one, so index 0 shows "#1" and index 6 shows "#7".
        plugin.setInstanceIndex(0);
        EXPECT_EQ(plugin.getInstanceName(), juce::String(c.name) + " #1");
        plugin.setInstanceIndex(6);
        EXPECT_EQ(plugin.getInstanceName(), juce::String(c.name) + " #7");
    }
    setProductInfo(10, "1.0.0", "Standalone");
}

TEST(ProductInfo, SustainTypeNamesInIndexOrder)
{
    TemporaryHome home;
    TonverraInterface controller(10, "1.0.0", "Standalone");
    // The order matters because the names are looked up by index.
    EXPECT_EQ(controller.getSustainTypeNames(),
              juce::StringArray({"Defined by instrument", "Stack (with CC64)",
                                 "Hold and Switch to Guitar Amp (with CC64)"}));
}
} // namespace
