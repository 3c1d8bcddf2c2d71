#include "app/update/UpdateVersion.h"

#include <gtest/gtest.h>

namespace
{
TEST(ParseVersionNumber, combinesThreePartsWithoutMasking)
{
    const struct
    {
        const char* text;
        int expected;
    } cases[] = {
        {"1.0.0", 65536},
        {"1.0.1", 65537},
        {"2.0.0", 2 << 16},
        {"10.300.1", (10 << 16) | (300 << 8) | 1}, // the middle part spills into the first
        {" 1 . 2 . 3 ", (1 << 16) | (2 << 8) | 3},
        {"1.2beta.3rc", (1 << 16) | (2 << 8) | 3}, // leading digits only
        {"1..3", (1 << 16) | 3},                   // an empty part counts, as 0
        {"+1.0.0", 65536},
        {"x.y.z", 0},
        {"0.0.0", 0},
        {"1.2", 0},
        {"1.2.3.4", 0},
        {"", 0},
        {"1.0.0.", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseVersionNumber(c.text), c.expected) << c.text;
}

TEST(ParseVersionNumber, outOfRangePartsGiveAValueWithoutOverflowing)
{
    // Only that these are defined and stable matters; sanitiser builds check the arithmetic.
    EXPECT_EQ(parseVersionNumber("-1.0.0"), -65536);
    EXPECT_EQ(parseVersionNumber("99999999999999999999.0.0"), parseVersionNumber("2147483647.0.0"));
    EXPECT_NE(parseVersionNumber("1.0.99999999999"), 0);
}
} // namespace
