#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The desktop's own dialog for choosing a file or a folder: zenity, or kdialog in a KDE session or where
// zenity is missing, started without copying this process (the framework's chooser forks it, and each page
// the audio thread writes after a fork faults) and with the arguments the framework gives them. Where
// neither is installed, the framework's own dialog box. The answer is outside input: only an absolute path
// on its first line is taken, as a file name.
//
// Threading: message thread only.
class FileDialog
{
public:
    enum class Choose
    {
        file,
        folder
    };

    /** Waits for the user's choice with the message loop running, so the windows keep painting; the chosen
        file or folder, or none when the user cancelled, the dialog ended otherwise or one is open already.
        filters as the framework takes them ("*.so;*.dll"). */
    static juce::File choose(Choose what, const juce::String& title, const juce::File& start,
                             const juce::String& filters = {});

    /** The program's arguments for the dialog of that name ("zenity" or "kdialog"), as the framework
        gives them; window is the X window to stay above, 0 for none. */
    static juce::StringArray argumentsFor(const juce::String& dialog, Choose what, const juce::String& title,
                                          const juce::File& start, const juce::String& filters,
                                          juce::uint64 window);

    /** The choice in what the dialog printed; none unless its first line is an absolute path. */
    static juce::File answerIn(const juce::MemoryBlock& printed);
};
