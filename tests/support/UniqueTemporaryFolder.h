#pragma once

#include <juce_core/juce_core.h>

#include <stdlib.h>

#include <string>

/** A new, empty folder below the temporary folder, made by mkdtemp: no other test, in this process or
    another running at the same time, can be given the same one (a name merely not taken yet can be
    chosen by two at once, and one's removal then takes the other's files). An invalid file if none
    could be made. */
inline juce::File makeUniqueTemporaryFolder(const juce::String& prefix)
{
    auto pattern = juce::File::getSpecialLocation(juce::File::tempDirectory)
                       .getChildFile(prefix + "XXXXXX")
                       .getFullPathName()
                       .toStdString();
    return mkdtemp(pattern.data()) != nullptr ? juce::File(pattern) : juce::File();
}
