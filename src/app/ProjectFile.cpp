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

bool ProjectFile::write(const juce::File& file, juce::PropertySet& values, juce::String* whyNot)
{
    return replaceFileWithXml(file, toXml(values), whyNot);
}
