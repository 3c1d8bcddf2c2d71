/*
 * Reads entries of an in-memory zip without copying the data. openEntry finds an entry by its
 * exact name, loadSVG recolours an entry's text before parsing it as XML, and loadImage decodes a
 * PNG entry.
 */
#include "app/resources/ResourceArchive.h"

namespace
{
juce::String byteToHex(juce::uint8 value)
{
    // Pads to two digits: 10 gives "a", then "0a".
    return juce::String::toHexString((int)value).paddedLeft('0', 2);
}
} // namespace

ResourceArchive::ResourceArchive(juce::Colour primary, juce::Colour secondary)
    : ResourceArchive(getEmbeddedData(), getEmbeddedSize(), primary, secondary)
{
}

ResourceArchive::ResourceArchive(const void* zipData, size_t zipSize, juce::Colour primary,
                                 juce::Colour secondary)
    : stream(zipData, zipSize, false), zip(stream), primaryColour(primary), secondaryColour(secondary),
      primaryText(colourToHexString(primary)), secondaryText(colourToHexString(secondary))
{
}

ResourceArchive::~ResourceArchive() = default;

juce::String ResourceArchive::colourToHexString(juce::Colour colour)
{
    return "#" + byteToHex(colour.getRed()) + byteToHex(colour.getGreen()) + byteToHex(colour.getBlue());
}

std::unique_ptr<juce::InputStream> ResourceArchive::openEntry(const juce::String& fullName) const
{
    // The lookup is case-sensitive; a negative index means there is no such entry.
    const int index = zip.getIndexOfFileName(fullName, false);
    if (index < 0)
        return nullptr;
    // The reader hands over ownership of the new stream, which is taken here.
    return std::unique_ptr<juce::InputStream>(zip.createStreamForEntry(index));
}

std::unique_ptr<juce::Drawable> ResourceArchive::loadSVG(const juce::String& name) const
{
    // The markers are replaced in any letter case, so #ffff00 is replaced too, throughout the
    // entry's text.
    auto entry = openEntry(name + ".svg");
    if (entry == nullptr)
        return nullptr;

    // Yellow first: a primary colour that is itself the magenta marker ends up secondary as well.
    auto text = entry->readEntireStreamAsString()
                    .replace("#FFFF00", primaryText, true)
                    .replace("#FF00FF", secondaryText, true);

    auto xml = juce::XmlDocument::parse(text);
    if (xml == nullptr)
        return nullptr;
    return juce::Drawable::createFromSVG(*xml);
}

juce::Image ResourceArchive::loadImage(const juce::String& name) const
{
    auto entry = openEntry(name + ".png");
    if (entry == nullptr)
        return {};
    // The format is chosen from the stream's content, not from the .png name.
    return juce::ImageFileFormat::loadFrom(*entry);
}
