#pragma once

#include <juce_core/juce_core.h>

/** "a.b.c" as (a << 16) | (b << 8) | c, parts not masked; 0 for any other number of parts.
    Each part counts from its leading sign and digits; a part without digits gives 0. Parts beyond
    the int range saturate and the combination wraps like 32-bit arithmetic. */
int parseVersionNumber(const juce::String& text);
