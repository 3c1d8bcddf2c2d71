#include "core/UserFileName.h"

bool UserFileName::isAllowed(const juce::String& name, bool allowSubfolders)
{
    // A leading "~" or "/" makes the framework read the name as a path of its own, outside the folder.
    if (name.trim().isEmpty() || name.startsWithChar('~') || name.startsWithChar('/') ||
        name.containsChar('\\') || (!allowSubfolders && name.containsChar('/')))
        return false;

    for (const auto& part : juce::StringArray::fromTokens(name, "/", {}))
        if (part.trim().isEmpty() || part.startsWithChar('.'))
            return false;

    return true;
}

juce::File UserFileName::resolve(const juce::File& folder, const juce::String& name,
                                 const juce::String& extension, bool allowSubfolders)
{
    if (!isAllowed(name, allowSubfolders))
        return {};
    // Joined as text: the framework's child lookup would still interpret the name.
    const juce::File file(folder.getFullPathName() + juce::File::getSeparatorString() + name + extension);
    return file.isAChildOf(folder) ? file : juce::File();
}
