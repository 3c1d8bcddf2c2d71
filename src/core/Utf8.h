#pragma once

#include <cstddef>

// Whether bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF, no cut
// sequence. The framework's own check lets overlong forms through, which its text operations then measure
// differently from how they were stored, reading and writing past the text's end.
bool isWellFormedUtf8(const char* bytes, size_t length);
