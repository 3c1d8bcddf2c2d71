/*
 * Splits a version at dots and packs three leading integers into one int.
 */
#include "app/update/UpdateVersion.h"

#include <cstdint>
#include <limits>

namespace
{
int32_t leadingInteger(const juce::String& part)
{
    const auto trimmed = part.trim(); // kept alive: p points into it
    auto p = trimmed.getCharPointer();
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    int64_t value = 0;
    // The cap at 2^31 keeps long digit strings from overflowing and still lets "-2147483648" reach
    // the int32 minimum.
    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min<int64_t>(value * 10 + (*p - '0'), (int64_t)std::numeric_limits<int32_t>::max() + 1);

    value = negative ? -value : value;
    return (int32_t)juce::jlimit<int64_t>(std::numeric_limits<int32_t>::min(),
                                          std::numeric_limits<int32_t>::max(), value);
}
} // namespace

int parseVersionNumber(const juce::String& text)
{
    juce::StringArray parts;
    int start = 0;
    for (int dot; (dot = text.indexOfChar(start, '.')) >= 0; start = dot + 1)
        parts.add(text.substring(start, dot));
    parts.add(text.substring(start));

    if (parts.size() != 3)
        return 0;

    // Unsigned, so that large or negative parts shift without undefined behaviour.
    const auto a = (uint32_t)leadingInteger(parts[0]);
    const auto b = (uint32_t)leadingInteger(parts[1]);
    const auto c = (uint32_t)leadingInteger(parts[2]);
    // "0.256.0" gives 256 << 8 = 65536, the same as "1.0.0".
    return (int)(int32_t)((a << 16) | (b << 8) | c);
}
