#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The example scripts that the Notewright editor offers in the user's Notewright folder, and the
// starter script a new Notewright begins from. Every script reports the maker's Notewright page as
// its link; the address is configuration, so a caller may hand in another one.
//
// Threading: message thread (the editor); nothing here touches the audio thread.
class NotewrightExamples
{
public:
    struct Script
    {
        juce::String name; // relative to the Notewright folder, without ".lua"; "Helpers/..." for libraries
        juce::String text;
    };

    // The address the scripts carry as written in assets/notewright.
    static const char* const defaultLink;

    // The examples in the order the editor writes them, with link as the address they report.
    static std::vector<Script> getExamples(const juce::String& link = defaultLink);
    // The text of "My Notewright", the starter script of a new Notewright.
    static juce::String getStarterTemplate(const juce::String& link = defaultLink);
    static const char* const starterName;

    // Writes every example that has no file name + ".lua" in folder (creating the folder and its
    // Helpers subfolder as needed) and answers the files written. An existing file is never
    // touched. Each file is written to a temporary file first and then renamed, so an interrupted
    // write leaves no half script; a file that cannot be written is left out of the answer.
    static juce::Array<juce::File> writeMissingExamples(const juce::File& folder,
                                                        const juce::String& link = defaultLink);
};
