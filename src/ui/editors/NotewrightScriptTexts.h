#pragma once

#include <cstddef>

// The texts of the Notewright scripts under assets/notewright, compiled into the library by a
// generated source (cmake/EmbedNotewright.cmake). Each text is UTF-8 and ended by a zero byte.
struct NotewrightScriptText
{
    const char* name; // relative to the Notewright folder, without ".lua"
    const char* text;
    std::size_t size; // bytes, without the ending zero
};

extern const NotewrightScriptText notewrightExampleTexts[];
extern const int numNotewrightExampleTexts;
extern const NotewrightScriptText notewrightStarterText;
