/*
 * Checks a name the user typed for a file inside a given folder and turns an accepted name into a
 * path. whyRefused gives the first rule the name breaks, in the user's words. isAllowed and
 * resolve both build on it, and resolve also checks that the joined path lies inside the folder.
 */
#include "core/UserFileName.h"

bool UserFileName::isAllowed(const juce::String& name, bool allowSubfolders)
{
    return whyRefused(name, allowSubfolders).isEmpty();
}

juce::String UserFileName::whyRefused(const juce::String& name, bool allowSubfolders)
{
    // A leading "~" or "/" makes the framework read the name as a path of its own, outside the folder.
    if (name.trim().isEmpty())
        return "a name needs a character other than spaces";
    if (name.startsWithChar('~'))
        return "it starts with \"~\", which stands for the home folder";
    if (name.startsWithChar('/'))
        return "it starts with \"/\", which begins a path of its own";
    if (name.containsChar('\\'))
        return "it holds \"\\\", which separates folders on other systems";
    if (!allowSubfolders && name.containsChar('/'))
        return "it holds \"/\", which separates folders";

    // Each part between slashes is checked in turn, so "a/../b" is refused at its "..".
    for (const auto& part : juce::StringArray::fromTokens(name, "/", {}))
    {
        if (part.trim().isEmpty())
            return "it holds a folder without a name between two \"/\"";
        if (part == "." || part == "..")
            return "\"" + part + "\" stands for a folder, not a file";
        if (part.startsWithChar('.'))
            return "\"" + part + "\" starts with \".\", which hides it from every list";
    }
    return {};
}

juce::File UserFileName::resolve(const juce::File& folder, const juce::String& name,
                                 const juce::String& extension, bool allowSubfolders)
{
    if (!isAllowed(name, allowSubfolders))
        return {};
    // Joined as text: the framework's child lookup would still interpret the name.
    const juce::File file(folder.getFullPathName() + juce::File::getSeparatorString() + name + extension);
    // The result is the empty File whenever the name is refused or the joined path does not lie
    // inside the folder.
    return file.isAChildOf(folder) ? file : juce::File();
}
