#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class DialogListener;
class MainComponent;
class PluginManager;
class ResourceArchive;
class TNComponent;
class TonverraInterface;

// What the pages and sections need from the controller and from the interface's shared services, in
// one place: the resource archive the panels draw from, the plug-in managers, the help overlay, the help
// targets and the overlay dialogs.
//
// Threading: message thread only.
namespace PanelServices
{
// The controller's resource archive: the one the program's look and feel serves.
ResourceArchive* archiveOf(TonverraInterface* controller);
// The controller's instrument or effect plug-in manager; null before the services first started.
PluginManager* pluginManagerOf(TonverraInterface* controller, bool instrument);

// Opens the help overlay over owner with these pages, in order.
void openHelp(TNComponent& owner, const juce::String& title, const std::vector<int>& pages);
// Points the help page at up to three controls.
void registerTarget(int pageId, juce::Component* a, juce::Component* b = nullptr,
                    juce::Component* c = nullptr);

// A notice with one "Ok" button over owner.
void showMessage(const juce::String& title, const juce::String& message, juce::Component* owner);
// A question with "Ok" (button 0) and "Cancel" (button 1); the answer reaches listener.
void askOkCancel(DialogListener* listener, int dialogId, const juce::String& title,
                 const juce::String& message, juce::Component* owner);

// Closes the help overlay of the window that holds the component, when one is open.
void closeHelp(juce::Component* anyInWindow);

// The plug-in manager page; null without a controller.
TNComponent* createPluginBrowser(MainComponent* main, TonverraInterface* controller);

// Opens an address in the default browser; replaceable so that tests never launch one.
void openWebPage(const juce::String& address);
std::function<void(const juce::String&)>& webPageOpener();

// The texts of the notices shown so far in this process, newest last; the tests read them.
juce::StringArray& shownMessages();
} // namespace PanelServices
