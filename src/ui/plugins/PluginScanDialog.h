#pragma once

#include "hosting/PluginValidation.h"
#include "hosting/ScanControl.h"
#include "ui/dialogs/TNThreadWithAlertWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The progress dialogs of the plug-in browser: a folder scan and the adding of one file, each run on
// the worker of a TNThreadWithAlertWindow while its alert shows the progress.
//
// The worker fills lists of its own; the browser takes the results on the message thread once the
// worker has ended, so the browser's lists are never touched by two threads. Each dialog is itself the
// scan's ScanControl: it cancels when the browser asks to, and when the dialog is being deleted, so that
// deleting it ends the validation child at once instead of waiting for the file's time limit.
//
// Threading: run() on the worker; everything else on the message thread once the worker has ended.

class PluginScanDialog : public TNThreadWithAlertWindow, public ScanControl
{
public:
    PluginScanDialog(juce::Component* owner, const juce::String& helperExecutable, ScanControl* control,
                     const juce::StringArray& folders);
    ~PluginScanDialog() override;

    void run() override;
    bool shouldCancel() override;

    // Results, for the message thread once the worker has ended.
    juce::KnownPluginList found;
    juce::StringArray failedFiles, crashedFiles;
    PluginFailureReasons failureReasons;
    juce::String errorText;

private:
    const juce::String helperExecutable;
    ScanControl* const control;
    const juce::StringArray folders;
};

class AddPluginDialog : public TNThreadWithAlertWindow, public ScanControl
{
public:
    AddPluginDialog(juce::Component* owner, const juce::String& helperExecutable, ScanControl* control,
                    const juce::String& file);
    ~AddPluginDialog() override;

    void run() override;
    bool shouldCancel() override;

    const juce::String file;
    juce::KnownPluginList found;
    juce::String errorText;

private:
    const juce::String helperExecutable;
    ScanControl* const control;
};
