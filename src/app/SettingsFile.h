#pragma once

#include <juce_core/juce_core.h>

// The settings file shared by every deliverable of the product: the framework's XML properties
// layout (root "PROPERTIES", one "VALUE" per key with "name" and either "val" or, for a value that
// is itself an XML document, that document nested). Keys are compared exactly.
//
// Read once when the controller is built, rewritten once at shutdown; the rewrite goes to a
// temporary file that is renamed over the old one. A file that does not parse is renamed aside,
// never overwritten, so the user can still recover it.
//
// Threading: message thread (construction and shutdown of the controller).
class SettingsFile
{
public:
    explicit SettingsFile(const juce::File& file);

    /** "Quorvane" in the user's application-data folder, named product name + ".settings". */
    static juce::File defaultFileFor(const juce::String& productName);

    const juce::File& getFile() const { return file; }

    /** Copies every value of the file into values. True when there is no file or it parsed;
        otherwise the file is renamed aside and keptAside names its new place (a
        nonexistent file when even the rename failed). */
    bool read(juce::PropertySet& values, juce::File& keptAside) const;

    /** Replaces the file's content by exactly these values (a file that holds them already is left as it
        is); whyNot, when given, receives the system's reason when it cannot. */
    bool write(juce::PropertySet& values, juce::String* whyNot = nullptr) const;

    /** The XML forms of a property set, shared with the project files: one "VALUE" element per key. */
    static void writeValues(juce::PropertySet& values, juce::XmlElement& into, bool nestXmlValues);
    /** Takes the "VALUE" children that have both "name" and a value (tag and attribute names without
        regard to case); a nested element counts as the value when withNestedXml is set. */
    static void readValues(const juce::XmlElement& from, juce::PropertySet& into, bool withNestedXml);

    /** Whether both hold the same values under the same keys, in any order. */
    static bool sameValues(juce::PropertySet& values, juce::PropertySet& others);

private:
    /** Whether the file holds exactly these values (in any order). */
    bool holds(juce::PropertySet& values) const;

    juce::File file;
};
