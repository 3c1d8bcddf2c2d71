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
