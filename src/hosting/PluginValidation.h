#pragma once

#include "hosting/ScanControl.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>

// The two plug-in scans of the browser's dialogs, each validating files out of process through
// TNCustomScanner with helperExecutable (the standalone program), and the rules they share.
//
// Threading: the scans run on a dialog's worker thread and block it while the children run.

/** Why each file of a scan's failed list could not be loaded, as the system said, and which files of its
    crashed list hung rather than crashed; by full path. */
using PluginFailureReasons = std::map<juce::String, juce::String>;

/** Validates one file, 10 seconds at most, and cancellable; the empty text on success or cancel,
    else "Invalid Executable: " and how the helper failed, "Failed to load plugin" followed by the file's
    name in quotes and the reason when the system gave one (also for a file the format refuses without
    opening it), a text that names the file and says it crashed, one that names it and says it hung, the
    text that says the file is not a plug-in, or "Unsupported plugin format". What it finds is added to
    target. */
juce::String addSinglePluginFile(const juce::String& helperExecutable, ScanControl* control,
                                 const juce::String& file, juce::KnownPluginList& target);

/** Validates every plug-in file below the default VST folders and folders, 10 seconds per file, and
    adds what it finds to target; reports its progress text to status (on the calling thread; the
    receiver hands it on under its own lock) and writes the files that could not be loaded, or crashed,
    into the two lists, and why a file could not be loaded, or that it hung, into failureReasons;
    a library that is no plug-in (it has no VST entry point) goes in neither. The empty text, or
    "Invalid Executable: " and how the helper failed. A cancel ends the child of the file being validated at
   once. */
juce::String scanPluginFolders(const std::function<void(const juce::String&)>& status,
                               const juce::String& helperExecutable, ScanControl* control,
                               juce::KnownPluginList& target, juce::StringArray& failedFiles,
                               juce::StringArray& crashedFiles, PluginFailureReasons& failureReasons,
                               const juce::StringArray& folders);

/** The default VST folders as a ";"-separated search path. */
juce::String getDefaultVstSearchPath();

/** The file name of path without its extension. */
juce::String getFileBaseName(const juce::String& path);

/** True for the system's own plug-in and for the files that are never scanned. */
bool isExcludedPluginFile(const juce::String& baseName);
