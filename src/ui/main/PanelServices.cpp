/*
 * Routes the panels' requests to the controller and to the help and dialog functions, so pages and
 * sections reach them through one namespace. The web page opener is a function-local static
 * created on first use; callers replace it through the returned reference, and openWebPage calls
 * whatever it holds at that moment. showMessage and askOkCancel first append "title: message" to a
 * process-wide list, which only grows, and then open their dialog.
 */
#include "ui/main/PanelServices.h"

#include "app/TonverraInterface.h"
#include "platform/WebLinkOpener.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/help/HelpOverlay.h"
#include "ui/help/HelpTargets.h"
#include "ui/main/MainComponent.h"
#include "ui/plugins/PluginBrowser.h"
#include "ui/toolkit/TNComponent.h"
#include "ui/toolkit/TNListeners.h"

namespace PanelServices
{
// With no controller the default archive is returned, so a page built without one still gets an
// archive to load from.
ResourceArchive* archiveOf(TonverraInterface* controller)
{
    // The panels only read from it.
    return controller != nullptr ? const_cast<ResourceArchive*>(&controller->getResourceArchive())
                                 : getDefaultResourceArchive();
}

PluginManager* pluginManagerOf(TonverraInterface* controller, bool instrument)
{
    return instrument ? controller->getInstrumentManager() : controller->getEffectManager();
}

void openHelp(TNComponent& owner, const juce::String& title, const std::vector<int>& pages)
{
    showHelpPages(&owner, title, pages);
}

void registerTarget(int pageId, juce::Component* a, juce::Component* b, juce::Component* c)
{
    registerHelpTarget(pageId, a, b, c);
}

void closeHelp(juce::Component* anyInWindow)
{
    closeHelpOverlay(anyInWindow);
}

TNComponent* createPluginBrowser(MainComponent* main, TonverraInterface* controller)
{
    if (controller == nullptr)
        return nullptr;
    // The close callback keeps main as a raw pointer and calls closeEditorMode on it, so it is
    // only usable while that main component exists.
    return new PluginBrowser(archiveOf(controller), *controller, [main] { main->closeEditorMode(); });
}

std::function<void(const juce::String&)>& webPageOpener()
{
    // The first call creates the opener, and it lives for the rest of the process; whatever a
    // caller assigns through the reference stays in place for every later openWebPage.
    static std::function<void(const juce::String&)> opener = [](const juce::String& address)
    {
        DefaultBrowserOpener().openLink(address);
    };
    return opener;
}

void openWebPage(const juce::String& address)
{
    // An empty function, for example one set to nullptr, makes this call do nothing.
    if (auto& opener = webPageOpener())
        opener(address);
}

juce::StringArray& shownMessages()
{
    static juce::StringArray messages;
    return messages;
}

void showMessage(const juce::String& title, const juce::String& message, juce::Component* owner)
{
    // The text is recorded before the dialog opens, in the same "title: message" form that
    // askOkCancel uses.
    shownMessages().add(title + ": " + message);
    showMessageDialog(title, message, owner);
}

void askOkCancel(DialogListener* listener, int dialogId, const juce::String& title,
                 const juce::String& message, juce::Component* owner)
{
    shownMessages().add(title + ": " + message);
    showOkCancelDialog(listener, dialogId, title, message, owner);
}
} // namespace PanelServices
