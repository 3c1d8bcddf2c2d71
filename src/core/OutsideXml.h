#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Every parse of XML that comes from outside the program (files the user or another program can edit,
// values stored in them, answers of helper processes) goes through here. Some texts take the framework's
// parser astray, and we write none of them, so a document holding one is refused before the parser sees it:
// - bytes that are no well-formed UTF-8 (a text made from outside bytes without a check): the parser
//   reads past the end of a broken sequence;
// - a processing instruction ("<?...?>") inside an element with text after it: the parser never returns
//   (we write none past the leading XML declaration);
// - a hexadecimal character reference ("&#x...") not closed by ";": the parser reads on past the end of
//   the text when the text ends inside one;
// - elements nested deeper than maxOutsideXmlDepth: the parser recurses once per level on the calling
//   thread's stack, so a few thousand levels overflow a host thread's stack;
// - a document type declaration ("<!DOCTYPE"): its entities expand recursively inside the parser, to any
//   depth, and may hold elements of their own.

/** The deepest nesting of elements let through; our own documents nest a handful of levels. */
constexpr int maxOutsideXmlDepth = 64;

/** Whether the guard below lets the text through to the framework's parser. */
bool isSafeToParseAsXml(const juce::String& text);

/** The document's root element; null when the text is no XML or holds one of the texts above.
    Threading: any thread but the audio thread (allocates). */
std::unique_ptr<juce::XmlElement> parseOutsideXml(const juce::String& text);

/** The same, null as well unless the root element is named tag. */
std::unique_ptr<juce::XmlElement> parseOutsideXmlIfTagMatches(const juce::String& text, juce::StringRef tag);
