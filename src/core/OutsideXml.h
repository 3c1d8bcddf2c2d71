#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Every parse of XML that comes from outside the program (files the user or another program can edit,
// values stored in them, answers of helper processes) goes through here. The framework's parser never
// returns from a processing instruction ("<?...?>") inside an element when text follows it; we write none
// past the leading XML declaration, so a document holding one is refused before the parser sees it.

/** Whether the guard below refuses the text: it holds "<?" past a leading XML declaration. */
bool holdsProcessingInstruction(const juce::String& text);

/** The document's root element; null when the text is no XML or holds a processing instruction past its
    leading declaration. Threading: any thread but the audio thread (allocates). */
std::unique_ptr<juce::XmlElement> parseOutsideXml(const juce::String& text);

/** The same, null as well unless the root element is named tag. */
std::unique_ptr<juce::XmlElement> parseOutsideXmlIfTagMatches(const juce::String& text, juce::StringRef tag);
