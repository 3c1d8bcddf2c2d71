#include "core/Utf8.h"

#include <string>

namespace
{
// The length of the well-formed sequence at bytes[i], 0 when there is none.
size_t sequenceLength(const unsigned char* bytes, size_t i, size_t length)
{
    const unsigned char lead = bytes[i];
    if (lead < 0x80)
        return 1;

    // The continuation count and the range of the first continuation byte for each lead byte.
    size_t extra;
    unsigned char low = 0x80, high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf)
        extra = 1;
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        extra = 2;
        if (lead == 0xe0)
            low = 0xa0; // overlong below
        else if (lead == 0xed)
            high = 0x9f; // surrogates above
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        extra = 3;
        if (lead == 0xf0)
            low = 0x90; // overlong below
        else if (lead == 0xf4)
            high = 0x8f; // beyond U+10FFFF above
    }
    else
        return 0;

    if (length - i <= extra || bytes[i + 1] < low || bytes[i + 1] > high)
        return 0;
    for (size_t k = 2; k <= extra; ++k)
        if ((bytes[i + k] & 0xc0) != 0x80)
            return 0;
    return extra + 1;
}
} // namespace

bool isWellFormedUtf8(const char* text, size_t length)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < length;)
    {
        const auto sequence = sequenceLength(bytes, i, length);
        if (sequence == 0)
            return false;
        i += sequence;
    }
    return true;
}

juce::String stringOfUncheckedUtf8(const char* text, size_t length)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::string clean;
    clean.reserve(length);
    for (size_t i = 0; i < length;)
    {
        const auto sequence = sequenceLength(bytes, i, length);
        if (sequence > 0)
        {
            clean.append(text + i, sequence);
            i += sequence;
            continue;
        }
        // One replacement for the lead byte and the continuation bytes that follow it.
        clean += "\xef\xbf\xbd";
        for (++i; i < length && (bytes[i] & 0xc0) == 0x80; ++i)
        {
        }
    }
    return juce::String::fromUTF8(clean.data(), (int)clean.size());
}
