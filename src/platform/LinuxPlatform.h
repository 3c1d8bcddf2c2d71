/*
 * The Linux Platform: the framework supplies the audio system, the clock and the message-thread
 * test.
 */
#pragma once

#include "platform/Platform.h"

// The platform services on Linux. Owned by the engine.
class LinuxPlatform : public Platform
{
public:
    std::unique_ptr<AudioSystem> createAudioSystem(int blockSize, const juce::XmlElement* savedState,
                                                   juce::String& error) override;

    const char* getName() override { return "Linux"; }
    bool isMessageThread() override;

    juce::int64 getHighResolutionTicks() override;
    juce::int64 getHighResolutionTicksPerSecond() override;

    // Also answers 0 for an empty path or a thrown standard exception.
    juce::int64 callLibraryEntry(const juce::String& libraryPath) override;
};
