#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Every parse of XML that comes from outside the program (files the user or another program can edit,
// values stored in them, answers of helper processes) goes through here. The framework's parser takes
// some texts astray: it recurses once per nesting level on the calling thread's stack, never returns from
// some processing instructions, expands a document type's entities to any depth and reads past the end of
// broken UTF-8 and of open references. A reader of our own that imitates it finds other tags than it
// does, so a conformant, non-recursive reader (Expat) decides instead, and the framework's parser only
// sees a text that reader accepted as:
// - well-formed UTF-8 and well-formed XML, with nothing but white space and comments after the root;
// - elements nested no deeper than maxOutsideXmlDepth;
// - no document type declaration (and so no entity declarations) and no processing instruction but the
//   leading XML declaration (whose encoding is not followed: the text is UTF-8).
// A text with no markup at all is safe as well: the parser finds no element in it.

/** The deepest nesting of elements let through; our own documents nest a handful of levels. */
constexpr int maxOutsideXmlDepth = 64;

/** Whether the text may go to the framework's parser.
    Threading: any thread but the audio thread (allocates). */
bool isSafeToParseAsXml(const juce::String& text);

/** The document's root element; null when the text is no XML or is refused above.
    Threading: any thread but the audio thread (allocates). */
std::unique_ptr<juce::XmlElement> parseOutsideXml(const juce::String& text);

/** Why parseOutsideXml finds no element in the text, for a user: what is wrong and where, as "not
    well-formed (invalid token) at line 3"; the empty text when it finds one.
    Threading: any thread but the audio thread (allocates). */
juce::String whyNoOutsideXml(const juce::String& text);

/** The same, null as well unless the root element is named tag. */
std::unique_ptr<juce::XmlElement> parseOutsideXmlIfTagMatches(const juce::String& text, juce::StringRef tag);
