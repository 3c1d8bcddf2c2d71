#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <string>

// Every file and folder below the folder, by its path relative to it, with the bytes of each file
// ("(folder)" for a folder): two readings compare equal only when nothing was added, removed or changed.
inline std::map<std::string, std::string> folderContents(const juce::File& folder)
{
    std::map<std::string, std::string> found;
    for (const auto& entry : folder.findChildFiles(juce::File::findFilesAndDirectories, true, "*",
                                                   juce::File::FollowSymlinks::no))
        found[entry.getRelativePathFrom(folder).toStdString()] =
            entry.isDirectory() ? "(folder)" : entry.loadFileAsString().toStdString();
    return found;
}
