#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>

// Formats one number the way the engines show parameter values: printf style, cut to 8 characters.
template <typename T> juce::String valueText(const char* format, T value)
{
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    text[8] = 0;
    return juce::String(text);
}
