/*
 * Parses JSON by recursive descent over one character pointer that every step advances. parse
 * requires an object or array at the top and nothing but whitespace after it. parseValue
 * dispatches on the first character, and containers call back into it with a depth capped by
 * maxDepth. Any failure returns false at once and leaves parse's result untouched. Numbers become
 * int, int64 or double depending on their form.
 */
#include "app/update/StrictJsonParser.h"

#include <cstdint>
#include <cstdlib>
#include <locale.h>

bool StrictJsonParser::parse(const juce::String& text, juce::var& result)
{
    StrictJsonParser parser(text.getCharPointer());
    parser.skipWhitespace();
    if (*parser.p != '{' && *parser.p != '[')
        return false;

    juce::var value;
    if (!parser.parseValue(value, 0))
        return false;
    parser.skipWhitespace();
    // Trailing text such as the x in "{} x" fails the whole parse.
    if (!parser.p.isEmpty())
        return false;

    result = value;
    return true;
}

void StrictJsonParser::skipWhitespace()
{
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
        ++p;
}

bool StrictJsonParser::match(const char* word)
{
    // It works on a copy, so a mismatch leaves p where it was.
    auto q = p;
    for (; *word != 0; ++word, ++q)
        if (*q != (juce::juce_wchar)*word)
            return false;
    p = q;
    return true;
}

bool StrictJsonParser::parseValue(juce::var& out, int depth)
{
    skipWhitespace();
    switch (*p)
    {
    case '{':
        // depth counts open containers: at maxDepth, one more { or [ fails instead of recursing.
        return depth < maxDepth && parseObject(out, depth + 1);
    case '[':
        return depth < maxDepth && parseArray(out, depth + 1);
    case '"':
    {
        juce::String s;
        if (!parseString(s))
            return false;
        out = s;
        return true;
    }
    case 't':
        // out is set before the literal is checked; on a mismatch such as "tru" the caller
        // discards it.
        out = true;
        return match("true");
    case 'f':
        out = false;
        return match("false");
    case 'n':
        out = juce::var();
        return match("null");
    default:
        // Anything else, including an unexpected character or the end of the text, goes to
        // parseNumber, which rejects it.
        return parseNumber(out);
    }
}

bool StrictJsonParser::parseObject(juce::var& out, int depth)
{
    ++p; // '{'
    auto* object = new juce::DynamicObject();
    // out holds the object from the start, and properties are added to it in place as they parse.
    out = juce::var(object);

    skipWhitespace();
    if (*p == '}')
    {
        ++p;
        return true;
    }
    for (;;)
    {
        skipWhitespace();
        juce::String name;
        // Names must be non-empty strings.
        if (*p != '"' || !parseString(name) || name.isEmpty())
            return false;
        skipWhitespace();
        if (*p != ':')
            return false;
        ++p;
        juce::var value;
        if (!parseValue(value, depth))
            return false;
        // A repeated name overwrites the earlier one: {"a":1,"a":2} gives a as 2.
        object->setProperty(juce::Identifier(name), value);

        skipWhitespace();
        // Only } or , may follow a value, and a comma must be followed by another name, so
        // {"a":1,} fails.
        const auto c = p.getAndAdvance();
        if (c == '}')
            return true;
        if (c != ',')
            return false;
    }
}

bool StrictJsonParser::parseArray(juce::var& out, int depth)
{
    ++p; // '['
    juce::Array<juce::var> items;

    skipWhitespace();
    if (*p == ']')
    {
        ++p;
        out = items;
        return true;
    }
    for (;;)
    {
        juce::var value;
        // A trailing comma, as in [1,], fails here because ] is not a value.
        if (!parseValue(value, depth))
            return false;
        items.add(value);

        skipWhitespace();
        const auto c = p.getAndAdvance();
        if (c == ']')
        {
            out = std::move(items);
            return true;
        }
        if (c != ',')
            return false;
    }
}

bool StrictJsonParser::parseHex4(juce::juce_wchar& out)
{
    out = 0;
    for (int i = 0; i < 4; ++i)
    {
        const int digit = juce::CharacterFunctions::getHexDigitValue(*p);
        if (digit < 0)
            return false;
        ++p;
        // Example: 00e9 builds 0x0, 0x0, 0xe and then 0xe9.
        out = (out << 4) | (juce::juce_wchar)digit;
    }
    return true;
}

bool StrictJsonParser::parseString(juce::String& out)
{
    ++p; // opening quote
    juce::MemoryOutputStream text;
    for (;;)
    {
        auto c = p.getAndAdvance();
        if (c == '"')
            break;
        if (c == 0 || c < 0x20)
            return false; // end of text, or a control character that JSON requires escaped

        if (c == '\\')
        {
            switch (p.getAndAdvance())
            {
            case '"':
                c = '"';
                break;
            case '\\':
                c = '\\';
                break;
            case '/':
                c = '/';
                break;
            case 'b':
                c = '\b';
                break;
            case 'f':
                c = '\f';
                break;
            case 'n':
                c = '\n';
                break;
            case 'r':
                c = '\r';
                break;
            case 't':
                c = '\t';
                break;
            case 'u':
            {
                if (!parseHex4(c))
                    return false;
                if (c >= 0xdc00 && c <= 0xdfff)
                    return false; // a low surrogate without its high one
                if (c >= 0xd800 && c <= 0xdbff)
                {
                    juce::juce_wchar low = 0;
                    if (!match("\\u") || !parseHex4(low) || low < 0xdc00 || low > 0xdfff)
                        return false;
                    c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
                }
                if (c == 0)
                    return false; // the framework's strings end at a zero character
                break;
            }
            default:
                return false;
            }
        }
        // Each character, escaped or not, is written as UTF-8, and the whole text is decoded once
        // at the end.
        text.writeText(juce::String::charToString(c), false, false, nullptr);
    }
    out = text.toUTF8();
    return true;
}

bool StrictJsonParser::parseNumber(juce::var& out)
{
    const auto start = p;
    const bool negative = *p == '-';
    if (negative)
        ++p;

    // A leading 0 takes no further digits, so in 01 the number ends after the 0 and the 1 fails in
    // the caller.
    if (*p == '0')
        ++p;
    else if (*p >= '1' && *p <= '9')
        while (*p >= '0' && *p <= '9')
            ++p;
    else
        return false;

    bool whole = true;
    if (*p == '.')
    {
        whole = false;
        ++p;
        // A point or an exponent needs at least one digit after it, so 1. and 1e both fail.
        if (!(*p >= '0' && *p <= '9'))
            return false;
        while (*p >= '0' && *p <= '9')
            ++p;
    }
    if (*p == 'e' || *p == 'E')
    {
        whole = false;
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (!(*p >= '0' && *p <= '9'))
            return false;
        while (*p >= '0' && *p <= '9')
            ++p;
    }

    const juce::String literal(start, p);
    // 18 characters, sign included, stay below 10^18 and so within int64; for example, 3000000000
    // exceeds INT32_MAX and becomes int64.
    if (whole && literal.length() <= 18)
    {
        const auto value = literal.getLargeIntValue(); // at most 18 digits: no overflow
        if (value >= INT32_MIN && value <= INT32_MAX)
            out = (int)value;
        else
            out = (juce::int64)value;
        return true;
    }
    // strtod in the C locale: the framework's reader overflows on exponents of many digits.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    // Fractions, exponents and whole numbers longer than 18 characters become double; for example,
    // 1.5e3 gives 1500.0.
    out = strtod_l(literal.toRawUTF8(), nullptr, cLocale);
    return true;
}
