#include "core/OutsideXml.h"

#include "core/Utf8.h"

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
} // namespace

bool isSafeToParseAsXml(const juce::String& text)
{
    // Checked on the bytes first: every text operation, the framework's parser included, walks broken
    // sequences past the end.
    const char* bytes = text.toRawUTF8();
    return isWellFormedUtf8(bytes, std::strlen(bytes)) && !holdsProcessingInstruction(text) &&
           !holdsOpenHexReference(text);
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
