/*
 * Runs the engine's life cycle and its message-thread pump. The constructor builds the platform,
 * the clock, the one player and the format registries. It also pre-sizes every queue slot so that
 * posting from a block never allocates. start and stop take and release the audio system, and stop
 * undoes tracking before the system goes. processPendingEvents drains the four queues in bounded
 * batches and fans each item out to the observers. notifyObservers keeps a chain of running loops,
 * so that removeObserver can correct their positions when an entry is taken out mid-notification.
 */
#include "engine/TactusEngine.h"

#include "audio/InternalAudioSystem.h"
#include "engine/TactusPlayer.h"
#include "hosting/VSTHostProcessor.h"
#include "hosting/vst2/VSTPluginFormat.h"
#include "platform/LinuxPlatform.h"
#include "processing/MidiAppender.h"

TactusEngine::TactusEngine(const juce::String& folder, std::unique_ptr<Platform> customPlatform)
    : userFolder(folder)
{
    // The platform must exist first: the observer registration, the clock and every notifyMessage
    // after this use it.
    platform = customPlatform != nullptr ? std::move(customPlatform) : std::make_unique<LinuxPlatform>();
    platform->addObserver(this);
    notifyMessage(TactusEngineObserver::info, "Platform initiaslized");

    clock = std::make_unique<EngineClock>(platform.get());
    // Every slot a block writes has room for the largest chord it posts, so that no slot grows in the
    // middle of a song, whichever slot a chord meets. Both queues: a plug-in's block may run on a thread
    // that was lent to the message loop moments before, and counts as the message thread.
    for (auto* events : {&otherThreadEvents, &messageThreadEvents})
        events->prepareBuffers([](EngineEvent& event)
                               { event.chord.notes.ensureStorageAllocated(EngineEvent::maxNotes); });
    // Frame slots get the same treatment for their note lists and MIDI buffers, so a posted frame
    // copies into room it already has; prepareFrameMidi later resizes the MIDI part for the real
    // block size.
    for (auto* frames : {&otherThreadFrames, &messageThreadFrames})
        frames->prepareBuffers(
            [](NoteState& frame)
            {
                frame.notes.reserve(RecognitionProcessor::maxChordNotes);
                frame.candidatePitches.reserve(RecognitionProcessor::maxChordNotes);
                frame.midiOut.ensureSize(4096);
                frame.midiIn.ensureSize(4096);
            });

    // The player is the first actor, which is where getPlayer looks for it.
    actors.push_back(new TactusPlayer(this));

    notifyMessage(TactusEngineObserver::info, "Initializing audio formats");
    audioFormats.registerFormat(new juce::OggVorbisAudioFormat(), true);
    audioFormats.registerFormat(new juce::WavAudioFormat(), true);

    notifyMessage(TactusEngineObserver::info, "Initializing audio plugin formats");
    pluginFormats.addFormat(new VSTPluginFormat());

    notifyMessage(TactusEngineObserver::info, "TactusEngine is ready");
}

TactusEngine::~TactusEngine()
{
    notifyMessage(TactusEngineObserver::info, "Shutting down TACTUS Engine");
    // A copy of the observer set is iterated, because removeObserver changes the set while the
    // loop walks it.
    for (auto* observer : std::set<PlatformObserver*>(platform->getObservers()))
        platform->removeObserver(observer);
    // stop runs while the player still exists, since disableTracking and the playback
    // notifications reach it.
    stop();
    actors.clear();
    {
        const juce::ScopedLock sl(observerLock);
        observers.clear();
    }
    clock.reset();
    platform.reset();
}

TactusPlayer* TactusEngine::getPlayer() const
{
    // Null when there is no actor, or when the first actor is not a TactusPlayer.
    return actors.empty() ? nullptr : dynamic_cast<TactusPlayer*>(actors.front().get());
}

void TactusEngine::disableTracking()
{
    if (auto* player = getPlayer())
    {
        // Only a player that is tracking is a client of the audio system, so only then is it
        // removed, before its recogniser is taken away.
        if (player->getTrackingKind() != 0)
        {
            if (audioSystem != nullptr)
                audioSystem->removeClient(player);
            player->applyTrackingKind(0, player->getLowestNote(), false);
        }
        player->setLowestNote(40);
    }
}

juce::String TactusEngine::start(AudioSystem* givenSystem)
{
    if (running)
    {
        lastError = "Engine is already running";
        return lastError;
    }

    lastError = {};
    // Owned from here on, so a given system is deleted with the engine's own if start later
    // replaces or stops it.
    std::unique_ptr<AudioSystem> system(givenSystem);
    if (system == nullptr)
        system = platform->createAudioSystem(512, nullptr, lastError);
    audioSystem = std::move(system);
    deviceOwner = audioSystem != nullptr ? audioSystem->getInternalAudioSystem() : nullptr;
    // Host-fed means an audio system exists that is not the engine's internal one, so the host
    // supplies the device.
    hostFed = audioSystem != nullptr && deviceOwner == nullptr;

    disableTracking();

    running = true;
    playing = true;
    clock->setPaused(false);

    const int mhz = juce::SystemStats::getCpuSpeedInMegahertz();
    // Zero or less means the speed is unknown and gives no warning; for example, 1200 MHz reports
    // "1.2 GHz".
    if (mhz > 0 && mhz < 1500)
        notifyMessage(TactusEngineObserver::warning, "CPU speed is estimated to " +
                                                         juce::String((float)mhz / 1000.0f) +
                                                         " GHz, which is maybe too slow");

    return lastError;
}

bool TactusEngine::stop()
{
    if (!running)
        return false;

    notifyMessage(TactusEngineObserver::info, "Stopping engine...");
    // Tracking is undone before the audio system is reset, because disableTracking removes the
    // player from that system.
    disableTracking();
    stopPlayback();

    audioSystem.reset();
    deviceOwner = nullptr;
    hostFed = false;

    running = false;
    notifyMessage(TactusEngineObserver::info, "Engine stopped");
    return true;
}

void TactusEngine::addObserver(TactusEngineObserver* observer)
{
    const juce::ScopedLock sl(observerLock);
    observers.add(observer);
}

void TactusEngine::removeObserver(TactusEngineObserver* observer)
{
    const juce::ScopedLock sl(observerLock);
    const int index = observers.indexOf(observer);
    if (index < 0)
        return;
    // For example, a loop at index 2 whose observer removes itself drops to 1, and its ++ lands on
    // the observer that moved into slot 2; a removal at index 3 leaves that loop alone.
    observers.remove(index);

    // Loops running on this thread (the lock is recursive) step back over the entry that went, so
    // the observer after it is not skipped.
    for (auto* loop = runningLoops; loop != nullptr; loop = loop->outer)
        if (index <= loop->index)
            --loop->index;
}

template <typename Call> void TactusEngine::notifyObservers(Call&& call)
{
    // The size is read again after each call: an observer added by a notification is called too.
    const juce::ScopedLock sl(observerLock);
    // This frame is linked in for the duration of the loop, so a nested notification or a
    // removeObserver call from inside an observer sees it.
    NotificationLoop loop{0, runningLoops};
    runningLoops = &loop;
    for (; loop.index < observers.size(); ++loop.index)
        if (auto* observer = observers.getUnchecked(loop.index))
            call(*observer);
    runningLoops = loop.outer;
}

void TactusEngine::notifyMessage(int level, const juce::String& text)
{
    notifyObservers([&](TactusEngineObserver& o) { o.message(level, text); });
}

void TactusEngine::postFrame(const NoteState& frame)
{
    if (platform->isMessageThread())
        messageThreadFrames.forcePush(frame);
    else
        otherThreadFrames.forcePush(frame);
}

void TactusEngine::prepareFrameMidi(int eventsPerBlock)
{
    for (auto* frames : {&otherThreadFrames, &messageThreadFrames})
        frames->prepareBuffers(
            [eventsPerBlock](NoteState& frame)
            {
                MidiAppender::reserve(frame.midiOut, eventsPerBlock);
                MidiAppender::reserve(frame.midiIn, eventsPerBlock);
            });
}

void TactusEngine::postEvent(const EngineEvent& event)
{
    if (platform->isMessageThread())
        messageThreadEvents.forcePush(event);
    else
        otherThreadEvents.forcePush(event);
}

void TactusEngine::processPendingEvents()
{
    const double positionMs = clock->getPositionMs();
    // The jump is throttled to once per second of real time, so a clock that is still settling
    // after a seek is not sent back again at once. For example, with a loop from 2 to 5 s, a
    // position of 5.2 s seeks to 2.
    if (looping)
    {
        const double realMs =
            juce::Time::highResolutionTicksToSeconds(platform->getHighResolutionTicks()) * 1000.0;
        const double seconds = positionMs / 1000.0;
        if (realMs - lastLoopJumpMs > 1000.0 && (seconds > loopEnd || seconds < loopStart))
        {
            lastLoopJumpMs = realMs;
            // loopStart passes seek's own loop check, because that check rejects only positions
            // below loopStart or at and above loopEnd.
            seek(loopStart);
        }
    }

    if (auto* player = getPlayer())
    {
        player->followTrack();
        player->openPendingWebPage();
    }

    // One pump takes at most a queue's worth from each queue, so a producer that outpaces the message
    // thread cannot keep it in here for ever.
    for (auto* queue : {&otherThreadFrames, &messageThreadFrames})
        for (int taken = 0; taken < snapshotSlots && queue->pop(poppedFrame); ++taken)
            notifyObservers([this](TactusEngineObserver& o) { o.frameAnalysed(poppedFrame); });

    for (auto* queue : {&otherThreadEvents, &messageThreadEvents})
        for (int taken = 0; taken < eventSlots && queue->pop(poppedEvent); ++taken)
        {
            // The actor that posted the event sees it before the observers do, so the player's
            // current chord is already updated when observers read it.
            if (poppedEvent.actor != nullptr)
                poppedEvent.actor->handleEngineEvent(poppedEvent);
            notifyObservers([this](TactusEngineObserver& o) { o.engineEvent(poppedEvent); });
        }
}

TactusPlayer* TactusEngine::setTracking(int kind)
{
    auto* player = getPlayer();
    if (player == nullptr)
        return nullptr;

    const int old = player->getTrackingKind();
    // Leaving tracking removes the player as a client before its recogniser goes; entering
    // tracking adds it only after the new kind is installed. A move between two non-zero kinds
    // keeps the client registration as it is.
    if (kind == 0 && old != 0 && audioSystem != nullptr)
        audioSystem->removeClient(player);
    if (!player->setTrackingKind(kind))
        return nullptr;
    if (kind != 0 && old == 0 && audioSystem != nullptr)
        audioSystem->addClient(player);
    return player;
}

bool TactusEngine::setMidiOutput(MidiOutputDevice::Ptr device)
{
    if (audioSystem == nullptr)
        return false; // the device is released with the argument

    // The atomic flag is what canMidiLeave reads on the audio thread, so the block never touches
    // the device pointer itself.
    midiOutputFlag = device != nullptr;
    audioSystem->setMidiOutput(std::move(device));
    return true;
}

bool TactusEngine::isMidiOutputAvailable() const
{
    // The second condition is the same one that sets hostFed in start.
    return midiOutputFlag.load() || (audioSystem != nullptr && deviceOwner == nullptr);
}

void TactusEngine::sendAllNotesOff()
{
    for (int channel = 1; channel <= 16; ++channel)
        sendMidiNow(juce::MidiMessage::controllerEvent(channel, 123, 0));
}

void TactusEngine::sendMidiNow(const juce::MidiMessage& message)
{
    if (audioSystem != nullptr)
        audioSystem->sendMidiNow(message);
}

juce::AudioPluginInstance* TactusEngine::createPluginInstance(const juce::PluginDescription& description,
                                                              juce::String& error)
{
    // Opened with the block it will be prepared for: some plug-ins rebuild themselves on a new block size.
    return pluginFormats
        .createPluginInstance(description, getSampleRate(), VSTHostProcessor::largestBlockFor(getBlockSize()),
                              error)
        .release();
}

int TactusEngine::getSampleRate() const
{
    return audioSystem != nullptr ? audioSystem->getSampleRate(true) : 0;
}

int TactusEngine::getBlockSize() const
{
    return audioSystem != nullptr ? audioSystem->getBlockSize(true) : 0;
}

float TactusEngine::getCpuLoad() const
{
    return audioSystem != nullptr ? audioSystem->getCpuLoad() : 0.0f;
}

juce::AudioDeviceManager* TactusEngine::getDeviceManager() const
{
    return deviceOwner != nullptr ? deviceOwner->getDeviceManager() : nullptr;
}

bool TactusEngine::play()
{
    if (playing)
        return false;
    // The will and did notifications surround the clock change, so observers see the state both
    // before and after it.
    notifyObservers([](TactusEngineObserver& o) { o.playbackWillStart(); });
    clock->setPaused(false);
    playing = true;
    notifyObservers([](TactusEngineObserver& o) { o.playbackStarted(); });
    return true;
}

bool TactusEngine::stopPlayback()
{
    if (!playing)
        return false;
    notifyObservers([](TactusEngineObserver& o) { o.playbackWillStop(); });
    clock->setPaused(true);
    playing = false;
    notifyObservers([](TactusEngineObserver& o) { o.playbackStopped(); });
    return true;
}

bool TactusEngine::seek(double seconds)
{
    // While a loop is set, any target outside [loopStart, loopEnd) is refused and the position
    // stays where it was.
    if (looping && (seconds >= loopEnd || seconds < loopStart))
        return false;
    // A target near zero ends the loop and restarts the clock from scratch.
    if (seconds < 0.01f)
    {
        looping = false;
        clock->reset();
    }
    // Without a media actor the move always counts as done.
    const int ms = juce::roundToInt(seconds * 1000.0);
    clock->setPosition(seconds, 5);
    notifyObservers([ms](TactusEngineObserver& o) { o.positionChanged(ms); });
    return true;
}
