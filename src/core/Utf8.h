#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Whether bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF, no cut
// sequence. The framework's own check lets overlong forms through, which its text operations then measure
// differently from how they were stored, reading and writing past the text's end.
bool isWellFormedUtf8(const char* bytes, size_t length);

// A text from bytes nobody checked (another program's answer): each sequence that is not well-formed
// UTF-8 becomes U+FFFD, so that the text can be written and read back as it is.
juce::String stringOfUncheckedUtf8(const char* bytes, size_t length);
