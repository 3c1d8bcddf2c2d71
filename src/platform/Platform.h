#pragma once

#include "platform/PlatformObserver.h"
#include "platform/WebLinkOpener.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <set>

class AudioSystem;

// The operating-system services the engine needs: observer registry, the factory of the
// device-driven audio system, the message-thread test, a high-resolution counter, opening a
// web link and calling a library's entry function.
//
// Threading: observers are added and removed on the message thread during start-up (not
// locked); isMessageThread and the counter queries may be called on any thread, the audio
// thread included; openWebLink may be called on any thread and opens on the message thread.
class Platform
{
public:
    Platform();
    virtual ~Platform() = default;

    void addObserver(PlatformObserver* observer);
    void removeObserver(PlatformObserver* observer);
    const std::set<PlatformObserver*>& getObservers() const { return observers; }

    /** A new device-driven audio system; device problems come back in error, the system
        is returned all the same. */
    virtual std::unique_ptr<AudioSystem> createAudioSystem(int blockSize, const juce::XmlElement* savedState,
                                                           juce::String& error) = 0;

    virtual const char* getName() = 0;
    virtual bool isMessageThread() = 0;

    /** 0 when the counter cannot be read. */
    virtual juce::int64 getHighResolutionTicks() = 0;
    virtual juce::int64 getHighResolutionTicksPerSecond() = 0;

    /** Loads the library, calls its exported function "New" without arguments and answers
        its result; 0 when the library or the export is missing. */
    virtual juce::int64 callLibraryEntry(const juce::String& libraryPath) = 0;

    /** Opens the address through the web-link opener on the message thread (posted there
        when called on another thread). */
    void openWebLink(const juce::String& url);

    /** Replaces the opener; set it before other threads may open links. */
    void setWebLinkOpener(std::shared_ptr<WebLinkOpener> opener);

private:
    std::set<PlatformObserver*> observers;
    std::shared_ptr<WebLinkOpener> webLinkOpener;
};
