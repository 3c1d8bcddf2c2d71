#pragma once

#include "instruments/sfz/SFZZone.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>

class SFZSound;

// Reads free-form SFZ text into a sound: tags and opcodes may stand anywhere on a line, names may be
// shortened to any beginning of a known tag or opcode, "/" starts a comment. Errors and unsupported
// opcodes go to the sound; an error costs the rest of its line at most, and reading always ends.
//
// Threading: one reader per sound, on the thread that reads the sound.
class SFZTextReader
{
public:
    explicit SFZTextReader(SFZSound& target) : sound(target) {}

    void read(const char* text, size_t size);

    // A key: the number when the value starts with a digit, else a note name ("c4" = 60, "a#3", "bb3");
    // false for anything else.
    static bool parseKey(const std::string& value, int& key);

private:
    enum Scope
    {
        noScope,
        regionScope,
        groupScope,
        controlScope
    };

    size_t readTag(size_t at);
    size_t readOpcode(size_t at);
    void applyOpcode(const std::string& name, int opcode, const std::string& value);
    void setZoneValue(SFZZone& zone, const std::string& name, int opcode, const std::string& value);
    void closeRegion();
    void error(const juce::String& text);
    size_t lineEnd(size_t at) const;

    SFZSound& sound;
    const char* text = nullptr;
    size_t size = 0;
    int line = 1;
    Scope scope = noScope;
    SFZZone groupZone, regionZone;
    std::string defaultPath;
};
