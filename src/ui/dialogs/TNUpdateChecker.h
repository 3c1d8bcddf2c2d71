#pragma once

#include "app/update/UpdateChecker.h"
#include "app/update/UpdateCheckerObserver.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ResourceArchive;
class TonverraInterface;

// Shows the results of the update check on the message thread: a newer version always, a failure or
// the notice that the running version is the latest only when the user asked for the check. The main
// component owns it.
//
// Threading: message thread only; the checker's worker only queues results, which the 33 ms timer
// delivers here.
class TNUpdateChecker : public UpdateCheckerObserver, private juce::Timer
{
public:
    /** The update address is the project setting "updateurl" when set, else the maker's address followed
        by "/downloads/update.json"; read once, here. */
    TNUpdateChecker(ResourceArchive* resources, TonverraInterface* controller);
    ~TNUpdateChecker() override;

    /** Starts one check whose result appears over dialogOwner; does nothing while a check is pending. */
    void startCheck(juce::Component* dialogOwner, bool userStarted);
    bool isCheckPending() const { return pending; }

    UpdateChecker& getChecker() { return checker; }

    void updateCheckFailed(const juce::String& text) override;
    void updateIsLatest() override;
    void newVersionAvailable(const juce::String& version, const juce::String& windowsUrl,
                             const juce::String& macUrl) override;

    static const char* const defaultMakerAddress;

private:
    void timerCallback() override;
    // The owner of the result's dialog, or null when it was deleted meanwhile (the result is dropped).
    juce::Component* takeDialogOwner();

    ResourceArchive* resources;
    TonverraInterface* controller;
    juce::Component::SafePointer<juce::Component> dialogOwner;
    bool pending = false;
    bool userStarted = false;
    UpdateChecker checker;
};
