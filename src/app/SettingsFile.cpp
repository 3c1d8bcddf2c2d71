#include "app/SettingsFile.h"

#include "core/FileReplacement.h"
#include "core/OutsideXml.h"

#include <map>

namespace
{
const char* const rootTag = "PROPERTIES";
const char* const valueTag = "VALUE";
const char* const nameAttribute = "name";
const char* const valueAttribute = "val";

// Attribute lookup without regard to case, as the tag names are matched.
const juce::String* findAttribute(const juce::XmlElement& e, const char* name)
{
    for (int i = 0; i < e.getNumAttributes(); ++i)
        if (e.getAttributeName(i).equalsIgnoreCase(name))
            return &e.getAttributeValue(i);
    return nullptr;
}

// The framework's single-line writer hands its null line end on to an element that follows text, and
// crashes writing it; such mixed content keeps the multi-line form.
bool hasElementAfterText(const juce::XmlElement& e)
{
    bool afterText = false;
    for (auto* child : e.getChildIterator())
    {
        if (child->isTextElement())
            afterText = true;
        else if (afterText || hasElementAfterText(*child))
            return true;
    }
    return false;
}

juce::String valueText(const juce::XmlElement& nested)
{
    auto format = juce::XmlElement::TextFormat().withoutHeader();
    if (!hasElementAfterText(nested))
        format = format.singleLine();
    return nested.toString(format);
}
} // namespace

SettingsFile::SettingsFile(const juce::File& fileToUse) : file(fileToUse) {}

juce::File SettingsFile::defaultFileFor(const juce::String& productName)
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Quorvane")
        .getChildFile(productName + ".settings");
}

void SettingsFile::writeValues(juce::PropertySet& values, juce::XmlElement& into, bool nestXmlValues)
{
    const juce::ScopedLock sl(values.getLock());
    const auto& all = values.getAllProperties();
    for (int i = 0; i < all.size(); ++i)
    {
        auto* e = into.createNewChildElement(valueTag);
        e->setAttribute(nameAttribute, all.getAllKeys()[i]);
        const auto& value = all.getAllValues()[i];
        // A value that is an XML document (device state, plug-in lists) is kept as an element.
        if (auto nested = nestXmlValues ? parseOutsideXml(value) : nullptr)
            e->addChildElement(nested.release());
        else
            e->setAttribute(valueAttribute, value);
    }
}

void SettingsFile::readValues(const juce::XmlElement& from, juce::PropertySet& into, bool withNestedXml)
{
    // Gathered first and added at once: a value set on its own searches every key before it, which
    // makes a large document take time growing with the square of its size.
    std::map<juce::String, juce::String> values;
    for (auto* e : from.getChildIterator())
    {
        if (!e->getTagName().equalsIgnoreCase(valueTag))
            continue;
        const auto* name = findAttribute(*e, nameAttribute);
        if (name == nullptr || name->isEmpty())
            continue;
        if (auto* nested = withNestedXml ? e->getFirstChildElement() : nullptr)
            values[*name] = valueText(*nested);
        else if (const auto* value = findAttribute(*e, valueAttribute))
            values[*name] = *value;
    }

    const juce::ScopedLock sl(into.getLock());
    into.getAllProperties().addMap(values);
}

bool SettingsFile::read(juce::PropertySet& values, juce::File& keptAside) const
{
    keptAside = juce::File();
    if (!file.exists())
        return true;

    const auto document = parseOutsideXmlIfTagMatches(file.loadFileAsString(), rootTag);
    if (document != nullptr)
    {
        readValues(*document, values, true);
        return true;
    }

    // Rewriting at shutdown would lose whatever the user had in it: move it out of the way first.
    keptAside = keepUnreadableFileAside(file);
    return false;
}

bool SettingsFile::write(juce::PropertySet& values, juce::String* whyNot) const
{
    juce::XmlElement document(rootTag);
    writeValues(values, document, true);
    // A file that holds these very values has nothing to take: a run that changed no setting loses none,
    // also where no file can be written now (a full disk).
    if (holds(values))
        return true;
    return replaceFileWithXml(file, document, whyNot);
}

bool SettingsFile::holds(juce::PropertySet& values) const
{
    const auto document =
        file.existsAsFile() ? parseOutsideXmlIfTagMatches(file.loadFileAsString(), rootTag) : nullptr;
    if (document == nullptr)
        return false;
    juce::PropertySet onDisk;
    readValues(*document, onDisk, true);
    return sameValues(values, onDisk);
}

bool SettingsFile::sameValues(juce::PropertySet& values, juce::PropertySet& others)
{
    const juce::ScopedLock sl(values.getLock());
    const juce::ScopedLock otherLock(others.getLock());
    const auto& wanted = values.getAllProperties();
    const auto& found = others.getAllProperties();
    if (wanted.size() != found.size())
        return false;
    // In any order: a file read and written again keeps the values, not their order.
    for (int i = 0; i < wanted.size(); ++i)
    {
        const auto& key = wanted.getAllKeys()[i];
        if (!found.containsKey(key) || found[key] != wanted.getAllValues()[i])
            return false;
    }
    return true;
}
