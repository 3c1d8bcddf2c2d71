/*
 * Sets up and changes the player from the message thread, keeping two locks apart. setupLock
 * orders set-up changes and is never taken by the audio thread. lock is the one each block holds,
 * so taking it and letting go proves that no older block is still running. Recognisers and chain
 * processors are swapped through handover slots, and the object they replace is freed on the
 * message thread after that wait. Tracking kinds map to recogniser creation through the factory; a
 * sample-rate change rebuilds the recogniser, carrying over its saved state and its lowest note.
 */
#include "engine/TactusPlayer.h"

#include "engine/RecogniserFactory.h"
#include "engine/TactusEngine.h"
#include "engine/score/ScoreMatcher.h"
#include "recognition/SupportedSampleRates.h"

const int TactusPlayer::accessSequence[5] = {64, 62, 60, 62, 64};
const char* const TactusPlayer::accessPageUrl = "https://quorvane.example/tonverra/backstage";

TactusPlayer::TactusPlayer(TactusEngine* e)
    : engine(e), instrumentHost(&lock), effectHost(&lock), makeRecogniser(createRecogniser)
{
    // Each frame and event carries the player as its source or actor, which is how the engine's
    // pump routes the events back to handleEngineEvent.
    snapshot.source = this;
    snapshot.notes.reserve(RecognitionProcessor::maxChordNotes);
    MidiAppender::reserve(snapshot.midiIn, defaultMidiEvents);
    MidiAppender::reserve(snapshot.midiOut, defaultMidiEvents);
    stateEvent.kind = EngineEvent::noteState;
    changesEvent.kind = EngineEvent::noteChanges;
    for (auto* event : {&stateEvent, &changesEvent})
        event->actor = this;
    stateEvent.chord.notes.ensureStorageAllocated(RecognitionProcessor::maxChordNotes);
    // A block drains every note event the recogniser queued.
    changesEvent.chord.notes.ensureStorageAllocated(RecognitionProcessor::queueSlots);
    // The instrument's scratch buffer is sized once for eight channels and the largest block, so
    // no block resizes it.
    instrumentScratch.setSize(8, maxBlockSize);
    for (auto* buffer : {&hostMidi, &emptyMidi, &scratchMidi, &chainMidi, &heldNoteOffs})
        MidiAppender::reserve(*buffer, defaultMidiEvents);

    // Registered here and removed in the destructor, so positionChanged and the other
    // notifications reach the player only while it exists.
    engine->addObserver(this);

    // The matcher reads the play position through the engine's clock, via the captured engine
    // pointer.
    matcher = new StoppingMatcher([e] { return (double)e->getPositionMs(); });
    attachment = nullptr;
    resetSongFollowing();
}

TactusPlayer::~TactusPlayer()
{
    // The hosts close first, while the lock they use is still alive.
    instrumentHost.close();
    effectHost.close();
    engine->removeObserver(this);
    releaseMetronomeSounds();
    recogniser.set(nullptr);
    for (auto& slot : chain)
        slot.set(nullptr);
    matcher = nullptr;
    attachment = nullptr;
}

void TactusPlayer::setRecogniserFactory(RecogniserFactory factory)
{
    const juce::ScopedLock sl(setupLock);
    makeRecogniser = std::move(factory);
}

void TactusPlayer::waitForRunningBlock()
{
    // A block reads the handed-over pointers under this lock: once it is free, no block started
    // before the hand-over is still running.
    const juce::ScopedLock sl(lock);
}

void TactusPlayer::installRecogniser(RecognitionProcessor::Ptr next)
{
    // previous holds the replaced recogniser until the wait is over, so its last reference drops
    // here on the message thread after every block that might use it has ended.
    auto previous = recogniser.set(std::move(next));
    if (previous != nullptr)
        waitForRunningBlock();
}

bool TactusPlayer::setTrackingKind(int kind)
{
    // For example, kind 20 gives 28, kind 30 gives 55, and any other kind gives 40.
    const int lowest = kind == 20 ? 28 : kind == 30 ? 55 : 40;
    return applyTrackingKind(kind, lowest, false);
}

bool TactusPlayer::applyTrackingKind(int kind, int lowestNote, bool force)
{
    // Recursive CriticalSection taking keeps this nesting sound: setLowestNote and
    // getRecognitionProcessor take setupLock again on the same thread.
    const auto text = installTrackingKind(kind, force);
    // Sent outside the set-up lock: observers may call back into the player's setters.
    if (text.isNotEmpty())
        engine->notifyMessage(TactusEngineObserver::info, text);
    setLowestNote(lowestNote);
    return true;
}

juce::String TactusPlayer::installTrackingKind(int kind, bool force)
{
    juce::String text;
    {
        const juce::ScopedLock sl(setupLock);
        // force reinstalls the same kind, which prepareToPlay uses to rebuild the recogniser at a
        // new rate.
        if (kind != trackingKind || force)
        {
            trackingKind = kind;
            switch (kind)
            {
            case 0:
                text = "Disable tracking of instrument";
                break;
            case 10:
            case 100:
                text = "Tracking guitar instrument";
                break;
            case 20:
                text = "EXPERIMENTAL Tracking bass instrument";
                break;
            case 30:
                text = "EXPERIMENTAL Tracking violin instrument";
                break;
            case 40:
                text = "EXPERIMENTAL Tracking vocals";
                break;
            // A kind outside the cases, say 50, is still stored, but the text stays empty, so no
            // recogniser is made and the previous one stays installed.
            default:
                break;
            }
            if (kind == 0)
                installRecogniser(nullptr);
            else if (text.isNotEmpty())
                installRecogniser(makeRecogniser != nullptr ? makeRecogniser(kind, engine->getSampleRate())
                                                            : nullptr);
        }
    }
    return text;
}

RecognitionProcessor::Ptr TactusPlayer::getRecognitionProcessor() const
{
    const juce::ScopedLock sl(setupLock);
    // The caller gets its own reference, so the recogniser stays alive through the setter's call
    // even if a tracking change replaces it meanwhile.
    return recogniser.getReference();
}

void TactusPlayer::setVelocityGain(float value)
{
    if (auto r = getRecognitionProcessor())
        r->setVelocityGain(value);
}

void TactusPlayer::setNoteSensitivity(int note, float value)
{
    if (auto r = getRecognitionProcessor())
        r->setNoteSensitivity(note, value);
}

void TactusPlayer::setSensitivity(float value)
{
    if (auto r = getRecognitionProcessor())
        r->setSensitivity(value);
}

void TactusPlayer::setSpectrumMode(int mode)
{
    if (auto r = getRecognitionProcessor())
        r->setSpectrumMode(mode);
}

void TactusPlayer::setSingleChannel(bool value)
{
    if (auto r = getRecognitionProcessor())
        r->setSingleChannel(value);
}

void TactusPlayer::setPolyphony(int value)
{
    if (auto r = getRecognitionProcessor())
        r->setPolyphony(value);
}

void TactusPlayer::setRecognitionOption(int value)
{
    if (auto r = getRecognitionProcessor())
        r->setRecognitionOption(value);
}

float TactusPlayer::getNoteLevel(int note)
{
    auto r = getRecognitionProcessor();
    return r != nullptr ? r->getNoteLevel(note) : 0.0f;
}

float TactusPlayer::getInputLevel()
{
    auto r = getRecognitionProcessor();
    return r != nullptr ? r->getLevel() : 0.0f;
}

void TactusPlayer::setLowestNote(int note)
{
    auto r = getRecognitionProcessor();
    if (r == nullptr)
        return;
    // The tuning is taken from the recogniser's answer, not from the argument; with no recogniser
    // the tuning is left as it is.
    const Tuning fromRecogniser = r->setLowestNote(note);
    tuning.stringCount = fromRecogniser.stringCount;
    std::copy(std::begin(fromRecogniser.openNotes), std::end(fromRecogniser.openNotes),
              std::begin(tuning.openNotes));
}

void TactusPlayer::setPitchBendRange(int semitones)
{
    // Without a recogniser the range is not stored and the instrument is not told.
    if (getRecognitionProcessor() == nullptr)
        return;
    bendRange = semitones;
    const juce::ScopedLock sl(lock); // the hosts swap their processors under it
    if (auto processor = instrumentHost.getProcessor())
        processor->setBendRange(semitones);
}

void TactusPlayer::setPitchShift(int semitones)
{
    // The value is narrowed to int8_t, and pitchShift stores that narrowed value, so the tuning
    // and the block agree.
    tuning.transpose = (int8_t)semitones;
    pitchShift = tuning.transpose;
}

void TactusPlayer::setMidiProcessor(MidiProcessor* processor, int slot)
{
    if (!juce::isPositiveAndBelow(slot, chainSlots))
        return;
    const juce::ScopedLock sl(setupLock);
    // Installing the same processor again does nothing, so no block is waited for.
    if (chain[slot].get() == processor)
        return;
    auto previous = chain[slot].set(processor);
    if (previous != nullptr)
        waitForRunningBlock();
}

MidiProcessor::Ptr TactusPlayer::getMidiProcessor(int slot) const
{
    if (!juce::isPositiveAndBelow(slot, chainSlots))
        return nullptr;
    const juce::ScopedLock sl(setupLock);
    return chain[slot].getReference();
}

void TactusPlayer::prepareToPlay(int newRate, int blockSize)
{
    {
        // As in a block: the hosts cannot swap their processors meanwhile.
        const juce::ScopedLock sl(lock);
        // The hosted processors are prepared on every call, even when the rate has not changed.
        if (auto processor = instrumentHost.getProcessor())
            processor->prepareToPlay(newRate, blockSize);
        if (auto processor = effectHost.getProcessor())
            processor->prepareToPlay(newRate, blockSize);
    }

    {
        const juce::ScopedLock sl(setupLock);
        // Everything below runs only on a change of rate; an equal rate returns here, before
        // sampleRate is written.
        if (newRate == sampleRate)
            return;

        // The recogniser's settings and lowest note are kept across the rebuild, which would
        // otherwise bring back the defaults.
        juce::MemoryBlock settings;
        bool saved = false;
        if (auto r = recogniser.getReference())
            saved = r->saveState(settings);
        const int lowestNote = getLowestNote();
        // The same kind at the new rate: what is tracked was told when the kind was set.
        installTrackingKind(trackingKind, true);
        setLowestNote(lowestNote);
        if (saved)
            if (auto r = recogniser.getReference())
                r->restoreState(settings);
        // Stored last, so the comparison above still saw the old rate during the rebuild.
        sampleRate = newRate;
    }
    // Sent once the set-up lock is free. The recogniser stays silent at such a rate: the log tells why.
    if (newRate > 0 && !isSupportedSampleRate(newRate))
        engine->notifyMessage(TactusEngineObserver::warning, unsupportedSampleRateText(newRate));
}

void TactusPlayer::prepareMidi(int eventsPerBlock)
{
    // As in a block: none runs meanwhile.
    const juce::ScopedLock sl(lock);
    juce::MidiBuffer* buffers[] = {&snapshot.midiIn, &snapshot.midiOut, &hostMidi,
                                   &scratchMidi,     &chainMidi,        &heldNoteOffs};
    for (auto* buffer : buffers)
        MidiAppender::reserve(*buffer, eventsPerBlock);
    // The engine's frame slots are sized in the same step, so a frame that copies a block's MIDI
    // fits.
    engine->prepareFrameMidi(eventsPerBlock);
}

void TactusPlayer::releaseResources()
{
    const juce::ScopedLock sl(lock);
    if (auto processor = effectHost.getProcessor())
        processor->releaseResources();
    if (auto processor = instrumentHost.getProcessor())
        processor->releaseResources();
}

void TactusPlayer::loadMetronomeSounds(juce::InputStream* accent, juce::InputStream* normal)
{
    // Decoding runs before the lock, so a running block is not held up while files are read.
    auto read = [](juce::InputStream* stream) -> std::unique_ptr<juce::AudioBuffer<float>>
    {
        if (stream == nullptr)
            return nullptr;
        juce::WavAudioFormat wav;
        // A reader deletes its stream; the stream stays the caller's, so the reader lets go of it first.
        auto release = [](juce::AudioFormatReader* r)
        {
            if (r != nullptr)
                r->input = nullptr;
            delete r;
        };
        // The false argument leaves the stream undeleted if opening fails; on success the custom
        // deleter clears input before deleting the reader.
        std::unique_ptr<juce::AudioFormatReader, decltype(release)> reader(wav.createReaderFor(stream, false),
                                                                           release);
        // Empty files and files longer than 1 << 24 samples (16,777,216) are refused, so that
        // click stays silent.
        if (reader == nullptr || reader->numChannels == 0 || reader->lengthInSamples <= 0 ||
            reader->lengthInSamples > (1 << 24))
            return nullptr;
        auto sound = std::make_unique<juce::AudioBuffer<float>>((int)reader->numChannels,
                                                                (int)reader->lengthInSamples);
        reader->read(sound.get(), 0, (int)reader->lengthInSamples, 0, true, true);
        return sound;
    };
    auto accentSound = read(accent);
    auto normalSound = read(normal);

    // The sounds they replace come back here and are freed after the lock, outside any block.
    const juce::ScopedLock sl(lock);
    // After the swap, the two local pointers hold the old sounds. They are destroyed after sl,
    // which was declared later, so the memory is freed outside the lock.
    metronome.swapSounds(accentSound, normalSound);
}

void TactusPlayer::releaseMetronomeSounds()
{
    std::unique_ptr<juce::AudioBuffer<float>> accentSound, normalSound;
    const juce::ScopedLock sl(lock);
    // Swapping in two empty pointers silences both clicks; the old buffers are freed after the
    // lock is released, as in loadMetronomeSounds.
    metronome.swapSounds(accentSound, normalSound);
}

void TactusPlayer::mixMetronome(float* const* out, int numChannels, int numSamples)
{
    // No lock is taken here; the caller is expected to be the block, which already holds it.
    metronome.mix(out, numChannels, numSamples);
}

void TactusPlayer::handleEngineEvent(const EngineEvent& event)
{
    // Only snapshot events change the current chord; change lists are left to the observers.
    if (event.kind == EngineEvent::noteState)
        currentChord = event.chord;
}

void TactusPlayer::openPendingWebPage()
{
    // exchange clears the flag as it reads it, so each completed sequence opens the page only
    // once.
    if (accessPagePending.exchange(false))
        engine->getPlatform().openWebLink(accessPageUrl);
}
