#include "core/FrameworkLogger.h"

#include <algorithm>
#include <iostream>
#include <mutex>
#include <new>
#include <vector>

namespace
{
// Enough for the warnings of a start; a flood before the log opens is not kept whole.
constexpr size_t maxKeptLines = 200;

class ProcessLogger : public juce::Logger
{
public:
    void logMessage(const juce::String& message) override
    {
        std::cerr << message << std::endl;
        const std::lock_guard<std::mutex> hold(lock);
        if (!logs.empty())
            logs.back()->logMessage(message);
        else if (!logNamed && kept.size() < maxKeptLines)
            kept.push_back(message);
    }

    void add(juce::FileLogger& log)
    {
        const std::lock_guard<std::mutex> hold(lock);
        logs.push_back(&log);
        for (const auto& line : kept)
            log.logMessage(line);
        std::vector<juce::String>().swap(kept);
        logNamed = true;
    }

    void remove(juce::FileLogger& log)
    {
        const std::lock_guard<std::mutex> hold(lock);
        logs.erase(std::remove(logs.begin(), logs.end(), &log), logs.end());
        if (logs.empty())
            logs.shrink_to_fit();
    }

private:
    std::mutex lock;
    std::vector<juce::FileLogger*> logs;
    std::vector<juce::String> kept;
    bool logNamed = false;
};

// Never destroyed: a thread may log while the process ends, after the statics have gone. It lives in the
// library's own memory and holds none of the heap while no log file is named after one was, so a host that
// unloads the plug-in loses nothing with it.
ProcessLogger& processLogger()
{
    alignas(ProcessLogger) static unsigned char storage[sizeof(ProcessLogger)];
    static auto* logger = new (storage) ProcessLogger();
    return *logger;
}
} // namespace

void FrameworkLogger::install()
{
    static std::once_flag installed;
    std::call_once(installed, [] { juce::Logger::setCurrentLogger(&processLogger()); });
}

void FrameworkLogger::addLogFile(juce::FileLogger& log)
{
    processLogger().add(log);
}

void FrameworkLogger::removeLogFile(juce::FileLogger& log)
{
    processLogger().remove(log);
}
