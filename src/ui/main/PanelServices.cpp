#include "ui/main/PanelServices.h"

#include "app/TonverraInterface.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/toolkit/TNComponent.h"
#include "ui/toolkit/TNListeners.h"

namespace PanelServices
{
ResourceArchive* archiveOf(TonverraInterface*)
{
    return getDefaultResourceArchive();
}

PluginManager* pluginManagerOf(TonverraInterface*, bool)
{
    return nullptr;
}

void openHelp(TNComponent&, const juce::String&, const std::vector<int>&) {}

void registerTarget(int, juce::Component*, juce::Component*, juce::Component*) {}

void closeHelp() {}

TNComponent* createPluginBrowser(MainComponent*, TonverraInterface*)
{
    return nullptr;
}

std::function<void(const juce::String&)>& webPageOpener()
{
    static std::function<void(const juce::String&)> opener = [](const juce::String& address)
    {
        juce::URL(address).launchInDefaultBrowser();
    };
    return opener;
}

void openWebPage(const juce::String& address)
{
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
