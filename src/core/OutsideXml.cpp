#include "core/OutsideXml.h"

#include "core/Utf8.h"

#include <algorithm>
#include <cstring>

namespace
{
bool holdsProcessingInstruction(const juce::String& text)
{
    auto rest = text.trimStart();
    if (rest.startsWith("<?xml"))
    {
        const int declarationEnd = rest.indexOf("?>");
        if (declarationEnd < 0)
            return false; // the parser refuses an unterminated declaration by itself
        rest = rest.substring(declarationEnd + 2);
    }
    return rest.contains("<?");
}

bool holdsOpenHexReference(const juce::String& text)
{
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        if (*p != '&' || p[1] != '#' || (p[2] != 'x' && p[2] != 'X'))
            continue;
        auto digit = p + 3;
        while (juce::CharacterFunctions::getHexDigitValue(*digit) >= 0)
            ++digit;
        if (*digit != ';')
            return true;
    }
    return false;
}

const char* skipPast(const char* from, const char* end, const char* marker)
{
    const auto length = std::strlen(marker);
    for (auto p = from; p + length <= end; ++p)
        if (std::memcmp(p, marker, length) == 0)
            return p + length;
    return nullptr;
}

// The end of the tag that starts at from (just after its "<"): the first ">" outside a quoted
// attribute value, as the parser reads it; null when the text ends first.
const char* tagEnd(const char* from, const char* end)
{
    char quote = 0;
    for (auto p = from; p < end; ++p)
    {
        if (quote != 0)
            quote = *p == quote ? 0 : quote;
        else if (*p == '"' || *p == '\'')
            quote = *p;
        else if (*p == '>')
            return p;
    }
    return nullptr;
}

// Walks the elements as the parser would and answers false as soon as they nest deeper than the bound,
// or at a document type declaration or a construct the text ends inside.
bool nestsWithinBound(const char* text, size_t size)
{
    const auto end = text + size;
    int depth = 0;
    for (auto p = text; (p = static_cast<const char*>(std::memchr(p, '<', (size_t)(end - p)))) != nullptr;)
    {
        const auto rest = (size_t)(end - p);
        if (rest >= 4 && std::memcmp(p, "<!--", 4) == 0)
            p = skipPast(p + 4, end, "-->");
        else if (rest >= 9 && std::memcmp(p, "<![CDATA[", 9) == 0)
            p = skipPast(p + 9, end, "]]>");
        else if (rest >= 2 && p[1] == '!')
            return false;
        else if (rest >= 2 && p[1] == '?')
            p = skipPast(p + 2, end, "?>");
        else
        {
            const auto close = tagEnd(p + 1, end);
            if (close == nullptr)
                return false;
            if (rest >= 2 && p[1] == '/')
                depth = std::max(0, depth - 1);
            else if (close[-1] != '/' && ++depth > maxOutsideXmlDepth)
                return false;
            p = close + 1;
        }
        if (p == nullptr)
            return false;
    }
    return true;
}
} // namespace

bool isSafeToParseAsXml(const juce::String& text)
{
    // Checked on the bytes first: every text operation, the framework's parser included, walks broken
    // sequences past the end.
    const char* bytes = text.toRawUTF8();
    const auto size = std::strlen(bytes);
    return isWellFormedUtf8(bytes, size) && nestsWithinBound(bytes, size) &&
           !holdsProcessingInstruction(text) && !holdsOpenHexReference(text);
}

std::unique_ptr<juce::XmlElement> parseOutsideXml(const juce::String& text)
{
    if (!isSafeToParseAsXml(text))
        return nullptr;
    return juce::parseXML(text);
}

std::unique_ptr<juce::XmlElement> parseOutsideXmlIfTagMatches(const juce::String& text, juce::StringRef tag)
{
    auto document = parseOutsideXml(text);
    if (document == nullptr || !document->hasTagName(tag))
        return nullptr;
    return document;
}
