/*
 * Splits Lua source into coloured tokens for the code editor. parseToken skips whitespace and
 * looks at the next character: brackets, punctuation and operator runs it consumes itself, while
 * strings, numbers, block comments and preprocessor lines go to the framework's C++ tokenising
 * helpers. Letters go to parseIdentifier, which buffers the word and asks isKeyword.
 * getDefaultColourScheme pairs each token name with a colour.
 */
#include "scripting/LuaTokenizer.h"

using Cpp = juce::CppTokeniserFunctions;

juce::CodeEditorComponent::ColourScheme LuaTokenizer::getDefaultColourScheme()
{
    static const struct
    {
        const char* name;
        juce::uint32 colour;
    } types[] = {{"Error", 0xffcc0000},       {"Comment", 0xff00aa00},          {"Keyword", 0xff0000cc},
                 {"Operator", 0xff225500},    {"Identifier", 0xff000000},       {"Integer", 0xff880000},
                 {"Float", 0xff885500},       {"String", 0xff94104d},           {"Bracket", 0xff000055},
                 {"Punctuation", 0xff004400}, {"Preprocessor Text", 0xff660000}};

    juce::CodeEditorComponent::ColourScheme scheme;
    for (const auto& type : types)
        scheme.set(type.name, juce::Colour(type.colour));
    return scheme;
}

bool LuaTokenizer::isKeyword(juce::String::CharPointerType text, int length) noexcept
{
    static const char* const length2[] = {"if", "do", "or", "in", nullptr};
    static const char* const length3[] = {"for", "and", "end", "nil", "not", nullptr};
    static const char* const length4[] = {"then", "else", "true", "goto", nullptr};
    static const char* const length5[] = {"break", "false", "until", "while", "local", nullptr};
    static const char* const length6[] = {"return", "elseif", "repeat", nullptr};
    static const char* const longer[] = {"function", nullptr};

    // Keywords are grouped by length, so a word is compared only with the keywords of its own
    // length; for example "local" (5) is checked against the five-letter list alone.
    const char* const* words = nullptr;
    switch (length)
    {
    case 2:
        words = length2;
        break;
    case 3:
        words = length3;
        break;
    case 4:
        words = length4;
        break;
    case 5:
        words = length5;
        break;
    case 6:
        words = length6;
        break;
    default:
        // Lengths 7 to 16 are checked against "function" only, and the comparison runs over the
        // whole null-terminated text, so "functional" (10) compares unequal and is not a keyword.
        if (length < 7 || length > 16)
            return false;
        words = longer;
        break;
    }

    for (int i = 0; words[i] != nullptr; ++i)
        if (text.compare(juce::CharPointer_ASCII(words[i])) == 0)
            return true;
    return false;
}

int LuaTokenizer::parseIdentifier(juce::CodeDocument::Iterator& source)
{
    // Only the first 20 characters are copied, but length counts them all, so a 30-letter name is
    // still read to its end as one identifier. Twenty characters of up to four bytes each, plus
    // the terminator, fit in the 100-unit buffer.
    constexpr int keptCharacters = 20;
    juce::String::CharPointerType::CharType kept[100] = {};
    juce::String::CharPointerType writer(kept);
    int length = 0;

    while (Cpp::isIdentifierBody(source.peekNextChar()))
    {
        const auto c = source.nextChar();
        if (length < keptCharacters)
            writer.write(c);
        ++length;
    }
    writer.writeNull();

    // Words shorter than 2 or longer than 16 characters cannot be keywords, so they skip the
    // lookup and its comparisons.
    if (length >= 2 && length <= 16 && isKeyword(juce::String::CharPointerType(kept), length))
        return tokenType_keyword;
    return tokenType_identifier;
}

int LuaTokenizer::parseToken(juce::CodeDocument::Iterator& source)
{
    source.skipWhitespace();
    const auto c = source.peekNextChar();

    switch (c)
    {
    case '"':
    case '\'':
        Cpp::skipQuotedString(source);
        return tokenType_string;

    case '#':
        Cpp::skipPreprocessorLine(source);
        return tokenType_preprocessor;

    case '(':
    case ')':
    case '[':
    case ']':
    case '{':
    case '}':
        source.skip();
        return tokenType_bracket;

    case ',':
    case ':':
    case ';':
        source.skip();
        return tokenType_punctuation;

    case '?':
    case '~':
        source.skip();
        return tokenType_operator;

    case '!':
    case '%':
    case '*':
    case '=':
        source.skip();
        Cpp::skipIfNextCharMatches(source, '=');
        return tokenType_operator;

    case '&':
    case '<':
    case '>':
    case '^':
    case '|':
        source.skip();
        // The first character may repeat once and an "=" may follow, so "<", "<<", "<=" and "<<="
        // each come out as a single operator token.
        Cpp::skipIfNextCharMatches(source, c);
        Cpp::skipIfNextCharMatches(source, '=');
        return tokenType_operator;

    case '+':
        source.skip();
        Cpp::skipIfNextCharMatches(source, '+', '=');
        return tokenType_operator;

    case '-':
    {
        source.skip();
        if (source.peekNextChar() == '-')
        {
            source.skipToEndOfLine();
            return tokenType_comment;
        }
        // A minus sign directly before digits is part of the number.
        const int number = Cpp::parseNumber(source);
        if (number != juce::CPlusPlusCodeTokeniser::tokenType_error)
            return number == juce::CPlusPlusCodeTokeniser::tokenType_float ? tokenType_float
                                                                           : tokenType_integer;
        Cpp::skipIfNextCharMatches(source, '-', '=');
        return tokenType_operator;
    }

    case '/':
        source.skip();
        if (source.peekNextChar() == '=')
        {
            source.skip();
            return tokenType_operator;
        }
        if (source.peekNextChar() == '/')
        {
            source.skipToEndOfLine();
            return tokenType_comment;
        }
        if (source.peekNextChar() == '*')
        {
            source.skip();
            Cpp::skipComment(source);
            return tokenType_comment;
        }
        return tokenType_operator;

    case '.':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
    {
        const int number = Cpp::parseNumber(source);
        if (number == juce::CPlusPlusCodeTokeniser::tokenType_float)
            return tokenType_float;
        if (number == juce::CPlusPlusCodeTokeniser::tokenType_integer)
            return tokenType_integer;
        // A "." or digit that does not start a valid number still consumes one character, so the
        // tokenizer always moves on. A lone "." counts as punctuation; anything else becomes an
        // error token.
        source.skip();
        return c == '.' ? tokenType_punctuation : tokenType_error;
    }

    default:
        if (Cpp::isIdentifierStart(c))
            return parseIdentifier(source);
        source.skip();
        return tokenType_error;
    }
}
