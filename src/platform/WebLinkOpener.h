#pragma once

#include <juce_core/juce_core.h>

// Opens a web address for the user. Called on the message thread only.
class WebLinkOpener
{
public:
    virtual ~WebLinkOpener() = default;

    virtual void openLink(const juce::String& url) = 0;
};

// Hands the address to the desktop's default browser (xdg-open), never forking this process.
class DefaultBrowserOpener : public WebLinkOpener
{
public:
    void openLink(const juce::String& url) override;
};
