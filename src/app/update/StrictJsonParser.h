#pragma once

#include <juce_core/juce_core.h>

// Reads a JSON text that comes from outside: strict JSON grammar, the whole text (trailing white space
// only), containers nested at most maxDepth deep, so hostile input can neither exhaust the stack nor
// pass with trailing garbage. Values come out as the framework's var: objects as DynamicObject,
// arrays, strings, bools, void for null; whole numbers as int or int64 when they fit, else double.
// Object members need a non-empty name (the framework's identifiers cannot be empty).
class StrictJsonParser
{
public:
    static constexpr int maxDepth = 64;

    /** True and the value when the whole text is one JSON object or array. */
    static bool parse(const juce::String& text, juce::var& result);

private:
    explicit StrictJsonParser(juce::String::CharPointerType text) : p(text) {}

    bool parseValue(juce::var& out, int depth);
    bool parseObject(juce::var& out, int depth);
    bool parseArray(juce::var& out, int depth);
    bool parseString(juce::String& out);
    bool parseNumber(juce::var& out);
    bool parseHex4(juce::juce_wchar& out);
    bool match(const char* word);
    void skipWhitespace();

    juce::String::CharPointerType p;
};
