#pragma once

#include <juce_core/juce_core.h>

/** Names that the user (or a stored file) gives to what becomes a file of a folder: projects,
    recognition set-ups and scripts. A name is refused when it is empty once trimmed, starts with "~" or
    "/", holds a "\", or has a "/"-separated part that starts with "." (".", ".." and hidden files, which
    no list shows again); without sub-folders any "/" is refused too. What is left always stays inside
    its folder.
    Threading: any thread (no file access). */
namespace UserFileName
{
bool isAllowed(const juce::String& name, bool allowSubfolders = false);

/** Why the name is refused, as a clause that names the refused character ("it holds \"/\", which
    separates folders"); empty when it is allowed. */
juce::String whyRefused(const juce::String& name, bool allowSubfolders = false);

/** The folder's file of that name followed by the extension, or a default (nonexistent) file when the
    name is refused. */
juce::File resolve(const juce::File& folder, const juce::String& name, const juce::String& extension,
                   bool allowSubfolders = false);
} // namespace UserFileName
