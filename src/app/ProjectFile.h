#pragma once

#include <juce_core/juce_core.h>

// A project file: an XML document in UTF-8 whose root ("PROJECT" when written;
// any name when read) holds one "VALUE" element with "name" and "val" per
// project key.
//
// Threading: any thread but the audio thread (file I/O); the property set
// carries its own lock.
namespace ProjectFile
{
/** The extension of project files, with its dot. */
constexpr const char* extension = ".tnproject";

/** A name can become a project file of its folder (the rule every name of the
 * user folder shares: UserFileName). */
bool isValidName(const juce::String& name);

/** Parses the document; null when it is not XML. */
std::unique_ptr<juce::XmlElement> parse(const juce::String& text);

/** Replaces every value of values with the document's "VALUE" children that
 * carry both attributes. */
void readInto(const juce::XmlElement& document, juce::PropertySet& values);

/** The "PROJECT" element of the values. */
juce::XmlElement toXml(juce::PropertySet& values);

/** Whether the file holds exactly these values (in any order). */
bool holds(const juce::File& file, juce::PropertySet& values);

/** Writes the values through a temporary file renamed over the target (a file that holds them already is
 * left as it is); whyNot, when given, receives the system's reason when it cannot. */
bool write(const juce::File& file, juce::PropertySet& values, juce::String* whyNot = nullptr);
} // namespace ProjectFile
