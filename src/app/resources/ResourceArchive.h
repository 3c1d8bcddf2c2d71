#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The user interface's images, fonts and metronome sounds, read in place from a zip archive in the
// program's read-only data. Drawings come back recoloured: the marker colours #FFFF00 and #FF00FF in the
// SVG text become the edition's primary and secondary theme colour.
//
// Threading: message thread only; the zip reader serialises the streams it hands out over the shared
// memory stream with its own lock.
class ResourceArchive
{
public:
    // Over the archive compiled into the program.
    ResourceArchive(juce::Colour primary, juce::Colour secondary);
    // Over other zip data, which must outlive the archive (tests use small fixtures).
    ResourceArchive(const void* zipData, size_t zipSize, juce::Colour primary, juce::Colour secondary);
    ~ResourceArchive();

    // The drawing of entry name + ".svg" (exact letter case), recoloured; null when the entry is missing
    // or does not parse. Nothing is cached: every call reads and parses the entry again.
    std::unique_ptr<juce::Drawable> loadSVG(const juce::String& name) const;

    // The decoded image of entry name + ".png"; a null image when missing or undecodable.
    juce::Image loadImage(const juce::String& name) const;

    // A stream over the uncompressed content of the entry with exactly this full name, or null.
    std::unique_ptr<juce::InputStream> openEntry(const juce::String& fullName) const;

    juce::Colour getPrimaryColour() const { return primaryColour; }
    juce::Colour getSecondaryColour() const { return secondaryColour; }

    // "#rrggbb" in lower-case hexadecimal; the alpha channel is dropped.
    static juce::String colourToHexString(juce::Colour colour);

    // The archive compiled into the program.
    static const void* getEmbeddedData();
    static size_t getEmbeddedSize();

private:
    juce::MemoryInputStream stream;
    // Lookups and entry streams leave the archive as it is; the reader locks the shared stream itself.
    mutable juce::ZipFile zip;
    juce::Colour primaryColour, secondaryColour;
    juce::String primaryText, secondaryText;

    JUCE_DECLARE_NON_COPYABLE(ResourceArchive)
};
