/*
 * Runs one update check at a time and turns its result into a dialog. startCheck() records the
 * owner component and whether the user asked, then starts the checker. A 33 ms timer calls
 * dispatchMessages(), so results reach the observer methods on the message thread. Each result
 * handler first clears the pending state through takeDialogOwner(), then shows a dialog only while
 * the owner still exists.
 */
#include "ui/dialogs/TNUpdateChecker.h"

#include "app/TonverraInterface.h"
#include "app/update/UpdateVersion.h"
#include "core/ProductInfo.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/dialogs/UpdateComponent.h"

const char* const TNUpdateChecker::defaultMakerAddress = "https://quorvane.example";

TNUpdateChecker::TNUpdateChecker(ResourceArchive* archive, TonverraInterface* tonverra)
    : resources(archive), controller(tonverra)
{
    // An empty project setting counts as unset and falls back to the built-in address.
    auto address = controller->getProjectValue("updateurl", {});
    if (address.isEmpty())
        address = juce::String(defaultMakerAddress) + "/downloads/update.json";
    checker.setUpdateUrl(address);
    checker.setProductName(getProductName());
    controller->log("Update URL: " + address);
    startTimer(33);
}

TNUpdateChecker::~TNUpdateChecker()
{
    stopTimer();
}

void TNUpdateChecker::startCheck(juce::Component* owner, bool byUser)
{
    if (pending)
        return;
    pending = true;
    dialogOwner = owner;
    userStarted = byUser;
    checker.setRunningVersion(parseVersionNumber(getVersionText()));
    if (checker.getRunningVersion() == 0)
        return;
    checker.setObserver(this);
    checker.startCheck();
}

void TNUpdateChecker::timerCallback()
{
    checker.dispatchMessages();
}

juce::Component* TNUpdateChecker::takeDialogOwner()
{
    auto* owner = dialogOwner.getComponent();
    dialogOwner = nullptr;
    // Clearing pending here lets the next startCheck() run. The SafePointer yields null when the
    // owner was deleted while the check ran, and the result is then dropped.
    pending = false;
    return owner;
}

void TNUpdateChecker::updateCheckFailed(const juce::String& text)
{
    controller->log("UpdateChecker Error: " + text);
    auto* owner = takeDialogOwner();
    // A failure or an up-to-date result is only logged when the check started on its own; the
    // dialog appears only for a check the user asked for.
    if (userStarted && owner != nullptr)
        showMessageDialog("Error", "Could not check for latest version", owner);
}

void TNUpdateChecker::updateIsLatest()
{
    auto* owner = takeDialogOwner();
    if (userStarted && owner != nullptr)
        showMessageDialog("Latest version", "You have the latest version of " + getProductName(), owner);
}

void TNUpdateChecker::newVersionAvailable(const juce::String& version, const juce::String& windowsUrl,
                                          const juce::String& macUrl)
{
    // A newer version is announced whether or not the user started the check. Its dialog gets no
    // listener (null, id -1).
    if (auto* owner = takeDialogOwner())
        showDialog(nullptr, -1, getProductName() + " Version " + version + " available",
                   std::make_unique<UpdateComponent>(resources, version, windowsUrl, macUrl), owner, "Close");
}
