/*
 * Keeps the observer set and routes web links to the opener, posting to the message thread when
 * called elsewhere.
 */
#include "platform/Platform.h"

#include <juce_events/juce_events.h>

Platform::Platform() : webLinkOpener(std::make_shared<DefaultBrowserOpener>()) {}

void Platform::addObserver(PlatformObserver* observer)
{
    if (observer != nullptr)
        observers.insert(observer);
}

void Platform::removeObserver(PlatformObserver* observer)
{
    observers.erase(observer);
}

void Platform::setWebLinkOpener(std::shared_ptr<WebLinkOpener> opener)
{
    webLinkOpener = std::move(opener);
}

void Platform::openWebLink(const juce::String& url)
{
    // A local copy keeps the opener alive for the posted call even if it is replaced meanwhile.
    auto opener = webLinkOpener;
    if (opener == nullptr || url.isEmpty())
        return;

    if (isMessageThread())
        opener->openLink(url);
    else
        juce::MessageManager::callAsync([opener, url] { opener->openLink(url); });
}
