#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

// Colours Lua source in the code editor: Lua's keywords and "--" line comments on top of the
// framework's rules for numbers, quoted strings, block comments and preprocessor lines. Long brackets
// are not recognised, so a long comment is a comment only to the end of its first line.
//
// Threading: message thread, like the editor that asks it.
class LuaTokenizer : public juce::CodeTokeniser
{
public:
    enum TokenType
    {
        tokenType_error = 0,
        tokenType_comment,
        tokenType_keyword,
        tokenType_operator,
        tokenType_identifier,
        tokenType_integer,
        tokenType_float,
        tokenType_string,
        tokenType_bracket,
        tokenType_punctuation,
        tokenType_preprocessor
    };

    int readNextToken(juce::CodeDocument::Iterator& source) override { return parseToken(source); }
    juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;

    // Reads one token at the iterator, leaves the iterator after it and answers its type.
    static int parseToken(juce::CodeDocument::Iterator& source);

    // Whether the first `length` characters of text are one of Lua's keywords.
    static bool isKeyword(juce::String::CharPointerType text, int length) noexcept;

private:
    static int parseIdentifier(juce::CodeDocument::Iterator& source);
};
