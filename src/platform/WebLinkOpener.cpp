#include "platform/WebLinkOpener.h"

void DefaultBrowserOpener::openLink(const juce::String& url)
{
    juce::URL(url).launchInDefaultBrowser();
}
