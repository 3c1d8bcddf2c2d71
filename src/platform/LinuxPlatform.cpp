#include "platform/LinuxPlatform.h"

#include "audio/JuceAudioSystem.h"

#include <juce_events/juce_events.h>

#include <exception>

std::unique_ptr<AudioSystem>
LinuxPlatform::createAudioSystem(int blockSize, const juce::XmlElement* savedState, juce::String& error)
{
    return std::make_unique<JuceAudioSystem>(blockSize, savedState, error);
}

bool LinuxPlatform::isMessageThread()
{
    // Asking must not create the message manager: an audio thread asking first would become the message
    // thread.
    return juce::MessageManager::existsAndIsCurrentThread();
}

juce::int64 LinuxPlatform::getHighResolutionTicks()
{
    return juce::Time::getHighResolutionTicks();
}

juce::int64 LinuxPlatform::getHighResolutionTicksPerSecond()
{
    return juce::Time::getHighResolutionTicksPerSecond();
}

juce::int64 LinuxPlatform::callLibraryEntry(const juce::String& libraryPath)
{
    // An empty name would make the loader hand back the program itself.
    if (libraryPath.isEmpty())
        return 0;

    try
    {
        juce::DynamicLibrary library;
        if (!library.open(libraryPath))
            return 0;

        using EntryFunction = juce::int64 (*)();
        auto entry = reinterpret_cast<EntryFunction>(library.getFunction("New"));
        return entry != nullptr ? entry() : 0;
    }
    catch (const std::exception&)
    {
        return 0;
    }
}
