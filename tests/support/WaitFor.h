#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Looks every 50 ms until the condition holds or timeoutMs has passed; whether it held. For a thread that
// runs no message loop (the condition is another process's doing).
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    for (const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
         juce::Time::getMillisecondCounter() < deadline; juce::Thread::sleep(50))
        if (condition())
            return true;
    return condition();
}
