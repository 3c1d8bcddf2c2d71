#include "core/OutsideXml.h"

#include "core/Utf8.h"

#include <expat.h>

#include <climits>
#include <cstring>
#include <string>

namespace
{
// What Expat has seen so far of one document, and why it was refused.
struct Reading
{
    XML_Parser parser = nullptr;
    int depth = 0;
    const char* refusal = nullptr;
};

void refuse(void* data, const char* why)
{
    auto* reading = static_cast<Reading*>(data);
    if (reading->refusal == nullptr)
        reading->refusal = why;
    XML_StopParser(reading->parser, XML_FALSE);
}

void XMLCALL onStartElement(void* data, const XML_Char*, const XML_Char**)
{
    if (++static_cast<Reading*>(data)->depth > maxOutsideXmlDepth)
        refuse(data, "elements nested too deep");
}

void XMLCALL onEndElement(void* data, const XML_Char*)
{
    --static_cast<Reading*>(data)->depth;
}

void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    refuse(data, "a document type declaration");
}

void XMLCALL onInstruction(void* data, const XML_Char*, const XML_Char*)
{
    refuse(data, "a processing instruction");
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
std::string asExpatReadsIt(const char* text, size_t size, int& linesSkipped)
{
    const auto end = text + size;
    linesSkipped = 0;
    while (text < end && (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n'))
        linesSkipped += *text++ == '\n' ? 1 : 0;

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

// The empty text when Expat accepts the text, else what it found, with its line.
juce::String whyExpatRefuses(const char* text, size_t size)
{
    int linesSkipped = 0;
    const auto shown = asExpatReadsIt(text, size, linesSkipped);
    if (shown.size() > (size_t)INT_MAX)
        return "too long";

    // Named "UTF-8": an encoding the document declares is not followed, as the parser does not.
    const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate("UTF-8"),
                                                                              &XML_ParserFree);
    if (parser == nullptr)
        return "out of memory";
    Reading reading;
    reading.parser = parser.get();
    XML_SetUserData(parser.get(), &reading);
    XML_SetElementHandler(parser.get(), onStartElement, onEndElement);
    XML_SetStartDoctypeDeclHandler(parser.get(), onDoctype);
    XML_SetProcessingInstructionHandler(parser.get(), onInstruction);
    if (XML_Parse(parser.get(), shown.data(), (int)shown.size(), XML_TRUE) == XML_STATUS_OK)
        return {};
    const auto line = (juce::int64)XML_GetCurrentLineNumber(parser.get()) + linesSkipped;
    const juce::String what = reading.refusal != nullptr
                                  ? juce::String(reading.refusal)
                                  : juce::String(XML_ErrorString(XML_GetErrorCode(parser.get())));
    return what + " at line " + juce::String(line);
}

juce::String whyRefused(const juce::String& text)
{
    // Checked on the bytes first: every text operation walks broken sequences past the end.
    const char* bytes = text.toRawUTF8();
    const auto size = std::strlen(bytes);
    if (!isWellFormedUtf8(bytes, size))
        return "not UTF-8 text";
    return std::memchr(bytes, '<', size) == nullptr ? juce::String() : whyExpatRefuses(bytes, size);
}
} // namespace

bool isSafeToParseAsXml(const juce::String& text)
{
    return whyRefused(text).isEmpty();
}

juce::String whyNoOutsideXml(const juce::String& text)
{
    if (text.trim().isEmpty())
        return "empty";
    const auto refused = whyRefused(text);
    if (refused.isNotEmpty())
        return refused;
    return juce::parseXML(text) == nullptr ? juce::String("no XML element") : juce::String();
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
