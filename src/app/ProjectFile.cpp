#include "app/ProjectFile.h"

#include "app/SettingsFile.h"
#include "core/FileReplacement.h"
#include "core/OutsideXml.h"
#include "core/UserFileName.h"

bool ProjectFile::isValidName(const juce::String& name)
{
    return UserFileName::isAllowed(name);
}

std::unique_ptr<juce::XmlElement> ProjectFile::parse(const juce::String& text)
{
    return parseOutsideXml(text);
}

void ProjectFile::readInto(const juce::XmlElement& document, juce::PropertySet& values)
{
    values.clear();
    SettingsFile::readValues(document, values, false);
}

juce::XmlElement ProjectFile::toXml(juce::PropertySet& values)
{
    juce::XmlElement document("PROJECT");
    SettingsFile::writeValues(values, document, false);
    return document;
}

bool ProjectFile::holds(const juce::File& file, juce::PropertySet& values)
{
    const auto document = file.existsAsFile() ? parse(file.loadFileAsString()) : nullptr;
    if (document == nullptr)
        return false;
    juce::PropertySet onDisk(false);
    readInto(*document, onDisk);
    return SettingsFile::sameValues(values, onDisk);
}

bool ProjectFile::write(const juce::File& file, juce::PropertySet& values, juce::String* whyNot)
{
    // A file that holds these very values has nothing to take: a quit that changed nothing in the project
    // loses nothing, also where no file can be written now (a full disk).
    if (holds(file, values))
        return true;
    return replaceFileWithXml(file, toXml(values), whyNot);
}
