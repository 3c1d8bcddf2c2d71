/*
 * `PluginScanDialog` scans its folders through `scanPluginFolders`, and `AddPluginDialog` checks
 * one file through `addSinglePluginFile`. Each does its work in `run()` on the worker thread and
 * passes itself as the scan's `ScanControl`. Both write their results and `errorText` into their
 * own members, for the browser to read once the worker has ended.
 */
#include "ui/plugins/PluginScanDialog.h"

#include "core/SignalStack.h"
#include "hosting/PluginValidation.h"

PluginScanDialog::PluginScanDialog(juce::Component* owner, const juce::String& executable, ScanControl* c,
                                   const juce::StringArray& scanFolders)
    : TNThreadWithAlertWindow(owner, "Searching...", "Searching for plugins...", "Cancel"),
      helperExecutable(executable), control(c), folders(scanFolders)
{
    // "Scanning 100%: " and a file name of about 40 characters; a longer name is cut short.
    oneLineMessageWidth = 420;
}

PluginScanDialog::~PluginScanDialog()
{
    // `stopWorker` runs first, while the members that `run()` writes and reads still exist.
    stopWorker();
}

bool PluginScanDialog::shouldCancel()
{
    // Cancels when the worker is asked to exit, or when the outer control, if there is one, asks
    // to.
    return threadShouldExit() || (control != nullptr && control->shouldCancel());
}

void PluginScanDialog::run()
{
    SignalStack::prepareAndUseOnThisThread();
    // A cancel within the first 250 ms ends the run before any folder is scanned.
    juce::Thread::sleep(250);
    if (shouldCancel())
        return;
    // The progress text goes to the alert under its status lock.
    errorText =
        scanPluginFolders([this](const juce::String& text) { setStatusMessage(text); }, helperExecutable,
                          this, found, failedFiles, crashedFiles, failureReasons, folders);
}

AddPluginDialog::AddPluginDialog(juce::Component* owner, const juce::String& executable, ScanControl* c,
                                 const juce::String& pluginFile)
    : TNThreadWithAlertWindow(owner, "Adding plugin", "Verifying plugin...", "Cancel"), file(pluginFile),
      helperExecutable(executable), control(c)
{
}

AddPluginDialog::~AddPluginDialog()
{
    stopWorker();
}

bool AddPluginDialog::shouldCancel()
{
    return threadShouldExit() || (control != nullptr && control->shouldCancel());
}

void AddPluginDialog::run()
{
    SignalStack::prepareAndUseOnThisThread();
    // The same thread preparation is done here as in the folder scan, before the single file is
    // checked.
    errorText = addSinglePluginFile(helperExecutable, this, file, found);
}
