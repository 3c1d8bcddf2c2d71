#include "core/OutsideXml.h"

#include "core/Utf8.h"

#include <expat.h>

#include <climits>
#include <cstring>
#include <string>

namespace
{
// What Expat has seen so far of one document.
struct Reading
{
    XML_Parser parser = nullptr;
    int depth = 0;
};

void refuse(void* data)
{
    XML_StopParser(static_cast<Reading*>(data)->parser, XML_FALSE);
}

void XMLCALL onStartElement(void* data, const XML_Char*, const XML_Char**)
{
    if (++static_cast<Reading*>(data)->depth > maxOutsideXmlDepth)
        refuse(data);
}

void XMLCALL onEndElement(void* data, const XML_Char*)
{
    --static_cast<Reading*>(data)->depth;
}

void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    refuse(data);
}

void XMLCALL onInstruction(void* data, const XML_Char*, const XML_Char*)
{
    refuse(data);
}

// Beyond U+10FFFF, the highest value a four-byte sequence of the framework's text holds.
constexpr long highestFrameworkCharacter = 0x1fffff;

bool isLeftOutOfXml(long code)
{
    return (code < 0x20 && code != '\t' && code != '\n' && code != '\r') || code == 0xfffe ||
           code == 0xffff || (code >= 0xd800 && code <= 0xdfff) ||
           (code > 0x10ffff && code <= highestFrameworkCharacter);
}

// The framework writes every character beyond printable ASCII as a decimal reference, also those XML
// leaves out: the control characters, U+FFFE and U+FFFF, and what a text made of unchecked bytes holds
// (surrogates, values beyond U+10FFFF); its parser reads them back. So that what we write reads back,
// Expat is shown a space in their place. Leading white space goes as well: the parser skips it, Expat
// takes none before an XML declaration.
std::string asExpatReadsIt(const char* text, size_t size)
{
    const auto end = text + size;
    while (text < end && (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n'))
        ++text;

    std::string shown;
    shown.reserve((size_t)(end - text));
    for (auto p = text; p < end;)
    {
        const auto reference = static_cast<const char*>(std::memchr(p, '&', (size_t)(end - p)));
        if (reference == nullptr)
        {
            shown.append(p, end);
            break;
        }
        shown.append(p, reference);
        auto digit = reference + 1 < end && reference[1] == '#' ? reference + 2 : end;
        long code = 0;
        for (; digit < end && digit - reference < 9 && *digit >= '0' && *digit <= '9'; ++digit)
            code = code * 10 + (*digit - '0');
        const bool decimal = digit < end && *digit == ';' && digit > reference + 2;
        if (decimal && code > 0 && isLeftOutOfXml(code))
        {
            shown += "&#32;";
            p = digit + 1;
        }
        else
        {
            shown += '&';
            p = reference + 1;
        }
    }
    return shown;
}

bool expatAccepts(const char* text, size_t size)
{
    const auto shown = asExpatReadsIt(text, size);
    if (shown.size() > (size_t)INT_MAX)
        return false;

    // Named "UTF-8": an encoding the document declares is not followed, as the parser does not.
    const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate("UTF-8"),
                                                                              &XML_ParserFree);
    if (parser == nullptr)
        return false;
    Reading reading;
    reading.parser = parser.get();
    XML_SetUserData(parser.get(), &reading);
    XML_SetElementHandler(parser.get(), onStartElement, onEndElement);
    XML_SetStartDoctypeDeclHandler(parser.get(), onDoctype);
    XML_SetProcessingInstructionHandler(parser.get(), onInstruction);
    return XML_Parse(parser.get(), shown.data(), (int)shown.size(), XML_TRUE) == XML_STATUS_OK;
}
} // namespace

bool isSafeToParseAsXml(const juce::String& text)
{
    // Checked on the bytes first: every text operation walks broken sequences past the end.
    const char* bytes = text.toRawUTF8();
    const auto size = std::strlen(bytes);
    return isWellFormedUtf8(bytes, size) &&
           (std::memchr(bytes, '<', size) == nullptr || expatAccepts(bytes, size));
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
