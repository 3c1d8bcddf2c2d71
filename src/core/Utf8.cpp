#include "core/Utf8.h"

#include <string>

namespace
{
// The length of the well-formed sequence at bytes[i], 0 when there is none.
size_t sequenceLength(const unsigned char* bytes, size_t i, size_t length)
{
    const size_t all = utf8SequenceBytes(bytes[i]);
    if (all == 0 || length - i < all)
        return 0;
    for (size_t k = 1; k < all; ++k)
        if (!continuesUtf8Sequence(bytes[i], k, bytes[i + k]))
            return 0;
    return all;
}
} // namespace

size_t utf8SequenceBytes(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xc2 && lead <= 0xdf)
        return 2;
    if (lead >= 0xe0 && lead <= 0xef)
        return 3;
    if (lead >= 0xf0 && lead <= 0xf4)
        return 4;
    return 0;
}

bool continuesUtf8Sequence(unsigned char lead, size_t position, unsigned char byte)
{
    // The first continuation byte's range shuts out overlong forms, surrogates and what lies beyond
    // U+10FFFF.
    unsigned char low = 0x80, high = 0xbf;
    if (position == 1)
    {
        if (lead == 0xe0 || lead == 0xf0)
            low = lead == 0xe0 ? 0xa0 : 0x90;
        else if (lead == 0xed || lead == 0xf4)
            high = lead == 0xed ? 0x9f : 0x8f;
    }
    return byte >= low && byte <= high;
}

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
