#pragma once

#include <juce_core/juce_core.h>

// Receives the result of an update check, on the message thread.
class UpdateCheckerObserver
{
public:
    virtual ~UpdateCheckerObserver() = default;

    virtual void updateCheckFailed(const juce::String& text) = 0;
    virtual void updateIsLatest() = 0;
    virtual void newVersionAvailable(const juce::String& version, const juce::String& windowsUrl,
                                     const juce::String& macUrl) = 0;
};
