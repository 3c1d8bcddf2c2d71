#pragma once

#include "app/update/UpdateCheckerObserver.h"

// The result of one update check, queued by the checker thread and delivered on the message thread.
class UpdateMessage
{
public:
    explicit UpdateMessage(UpdateCheckerObserver* observer) : observer(observer) {}
    virtual ~UpdateMessage() = default;

    /** Calls the observer's operation for this result; nothing without an observer. */
    virtual void deliver() = 0;

protected:
    UpdateCheckerObserver* const observer;
};

class UpdateCheckerFailedMessage : public UpdateMessage
{
public:
    UpdateCheckerFailedMessage(UpdateCheckerObserver* observer, const juce::String& text)
        : UpdateMessage(observer), text(text)
    {
    }
    void deliver() override;

    const juce::String text;
};

class UpdateCheckerLatestMessage : public UpdateMessage
{
public:
    using UpdateMessage::UpdateMessage;
    void deliver() override;
};

class UpdateCheckerNewVersionMessage : public UpdateMessage
{
public:
    UpdateCheckerNewVersionMessage(UpdateCheckerObserver* observer, const juce::String& version,
                                   const juce::String& windowsUrl, const juce::String& macUrl)
        : UpdateMessage(observer), version(version), windowsUrl(windowsUrl), macUrl(macUrl)
    {
    }
    void deliver() override;

    const juce::String version, windowsUrl, macUrl;
};
