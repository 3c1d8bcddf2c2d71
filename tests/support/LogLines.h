#pragma once

#include <juce_core/juce_core.h>

// Collects what the framework's logger is given while it lives, from any thread.
class LogLines : public juce::Logger
{
public:
    LogLines() { juce::Logger::setCurrentLogger(this); }
    ~LogLines() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String& message) override
    {
        const juce::ScopedLock sl(lock);
        lines.add(message);
    }
    juce::StringArray get() const
    {
        const juce::ScopedLock sl(lock);
        return lines;
    }

private:
    juce::CriticalSection lock;
    juce::StringArray lines;
};
