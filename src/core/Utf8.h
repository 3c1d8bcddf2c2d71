#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Whether bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF, no cut
// sequence. The framework's own check lets overlong forms through, which its text operations then measure
// differently from how they were stored, reading and writing past the text's end.
bool isWellFormedUtf8(const char* bytes, size_t length);

// The bytes a well-formed sequence that starts with lead has in all (1 to 4); 0 when none starts with it.
size_t utf8SequenceBytes(unsigned char lead);
// Whether byte may stand at position (1 to 3) of a well-formed sequence that starts with lead.
bool continuesUtf8Sequence(unsigned char lead, size_t position, unsigned char byte);

// A text from bytes nobody checked (another program's answer): each sequence that is not well-formed
// UTF-8 becomes U+FFFD, so that the text can be written and read back as it is.
juce::String stringOfUncheckedUtf8(const char* bytes, size_t length);
