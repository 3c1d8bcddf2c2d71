#include "core/OutsideXml.h"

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

std::unique_ptr<juce::XmlElement> parseOutsideXml(const juce::String& text)
{
    if (holdsProcessingInstruction(text))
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
