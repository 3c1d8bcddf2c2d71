#pragma once

#include <juce_core/juce_core.h>

// The word size of this build as the settings keys and the version answer write it: "64" or "32".
inline juce::String getWordSizeDigits()
{
    return juce::String((int)sizeof(void*) * 8);
}
