#include "hosting/PrivateFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

PrivateFolder::PrivateFolder(const juce::String& prefix)
{
    auto pattern = juce::File::getSpecialLocation(juce::File::tempDirectory)
                       .getChildFile(prefix + "XXXXXX")
                       .getFullPathName()
                       .toStdString();
    // mkdtemp makes the folder with mode 0700.
    if (mkdtemp(pattern.data()) != nullptr)
        folder = juce::File(pattern);
    else
        failure = std::strerror(errno);
}

PrivateFolder::~PrivateFolder()
{
    // A link inside is removed, never followed: it may lead anywhere.
    if (exists())
        folder.deleteRecursively(false);
}
