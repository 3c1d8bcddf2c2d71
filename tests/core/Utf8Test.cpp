#include "core/Utf8.h"

#include <gtest/gtest.h>

#include <string>

TEST(Utf8, WellFormedOnlyWithoutOverlongSurrogateCutOrOutOfRangeSequences)
{
    const struct
    {
        std::string bytes;
        bool wellFormed;
    } cases[] = {
        {"", true},
        {"plain/path.lua", true},
        {"\xc3\xa9t\xc3\xa9", true}, // two-byte
        {"\xe2\x82\xac", true},      // three-byte
        {"\xf0\x9f\x8e\xb8", true},  // four-byte
        {"\xf4\x8f\xbf\xbf", true},  // U+10FFFF
        {"\xc0\xaf", false},         // overlong "/"
        {"\xe0\x80\xaf", false},     // overlong "/"
        {"\xf0\x84\x99\x95", false}, // overlong three-byte character
        {"\xed\xa0\x80", false},     // surrogate
        {"\xf4\x90\x80\x80", false}, // beyond U+10FFFF
        {"\xf5\x80\x80\x80", false}, // no such lead byte
        {"abc\xe2", false},          // cut at the end
        {"\xe2\x82", false},         // cut at the end
        {"\xe2(\xac", false},        // continuation missing
        {"\x80", false},             // lone continuation
    };
    for (const auto& c : cases)
        EXPECT_EQ(isWellFormedUtf8(c.bytes.data(), c.bytes.size()), c.wellFormed) << c.bytes;
}

TEST(Utf8, UncheckedBytesKeepEveryWellFormedSequenceAndReplaceTheRest)
{
    const struct
    {
        std::string bytes, expected;
    } cases[] = {
        {"Gr\xc3\xbc\xc3\x9f \xf0\x9f\x8e\xb8", "Gr\xc3\xbc\xc3\x9f \xf0\x9f\x8e\xb8"},
        {"a\xed\xa0\x80z", "a\xef\xbf\xbdz"},                     // surrogate
        {"\xed\xa0\xbc\xed\xbe\xb8", "\xef\xbf\xbd\xef\xbf\xbd"}, // CESU-8 pair
        {"x\xf4\x90\x80\x80y", "x\xef\xbf\xbdy"},                 // beyond U+10FFFF
        {"\xc0\xaf/", "\xef\xbf\xbd/"},                           // overlong
        {"\x80q\xe2\x82", "\xef\xbf\xbdq\xef\xbf\xbd"},           // lone and cut
    };
    for (const auto& c : cases)
    {
        const auto text = stringOfUncheckedUtf8(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(std::string(text.toRawUTF8()), c.expected) << c.bytes;
    }
}
