#pragma once

#include <juce_core/juce_core.h>

// The child side of the out-of-process plug-in validation: the two command lines that the standalone
// program answers instead of starting. Both take the program's arguments without its own path and
// answer whether the arguments were theirs.
//
// Threading: run on the main thread before anything else of the program starts.

/** The version answer: the words of the product name, then "Standalone". Prints
    "TNVERSION " + version + word size and a newline. */
bool handleVersionCommand(const juce::StringArray& arguments);

/** The plug-in probe: "openplugin", the format name, the plug-in file and the result file. Opens the
    plug-in in this process with its output silenced, writes what it found to the result file as a
    known-plug-in list and prints one character last: '2' found, '1' nothing found or another format,
    '3' a library that is no plug-in (it has no VST entry point). With '1' for a VST file, the result
    file holds why, as plain text (the loader's reason, say). A crash ends the process at once, without
    a character; the private folder the plug-in was opened in goes once the process has ended. */
bool handleOpenPluginCommand(const juce::StringArray& arguments);
