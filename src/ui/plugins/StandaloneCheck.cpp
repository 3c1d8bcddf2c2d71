#include "ui/plugins/StandaloneCheck.h"

#include "hosting/TNCustomScanner.h"

StandaloneCheck::StandaloneCheck(const juce::String& candidate, Answer told)
    : juce::Thread("Standalone check"), program(candidate), answer(std::move(told))
{
    // Made here, so that the check's thread only copies the weak reference, never creates it.
    const juce::WeakReference<StandaloneCheck> self(this);
    startThread();
}

StandaloneCheck::~StandaloneCheck()
{
    // A cancelled probe ends its program by force and waits a bounded time for its end.
    cancelled = true;
    signalThreadShouldExit();
    waitForThreadToExit(-1);
}

void StandaloneCheck::run()
{
    juce::String whyNot;
    const bool valid = TNCustomScanner::isValidHelperExecutable(
        program, this, TNCustomScanner::versionAnswerLimitMs, &whyNot);
    if (cancelled)
        return;
    juce::MessageManager::callAsync(
        [self = juce::WeakReference<StandaloneCheck>(this), valid, whyNot]
        {
            if (self != nullptr)
                self->tell(valid, whyNot);
        });
}

void StandaloneCheck::tell(bool valid, const juce::String& whyNot)
{
    // The answer may delete this check.
    if (auto told = std::move(answer))
        told(valid, whyNot);
}
