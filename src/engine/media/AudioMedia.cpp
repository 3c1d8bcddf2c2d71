/*
 * Plays a media item from an audio transport through a tempo-changing source, or, when that path
 * is unavailable, through a MIDI companion. Each block starts silent, sends outgoing MIDI, renders
 * audio unless drifting, feeds the first channel to any attached processor before gain, and moves
 * the clock to the transport's read position. Seeks, tempo and gain go to the transport and the
 * companion where present, and a prepared flag lets a seek before the first block prepare the
 * transport itself.
 */
#include "engine/media/AudioMedia.h"

#include <algorithm>

AudioMedia::AudioMedia(MediaEngine* mediaEngine, MediaClock* mediaClock, MediaTransport* transportToOwn,
                       std::unique_ptr<MediaMidiPlayer> midiCompanion,
                       juce::ReferenceCountedObject* mediaReader)
    : Media(mediaClock, mediaReader), engine(mediaEngine), transport(transportToOwn),
      tempoSource(transportToOwn != nullptr ? std::make_unique<TempoChangeAudioSource>(transportToOwn)
                                            : nullptr),
      companion(std::move(midiCompanion))
{
}

void AudioMedia::prepareToPlay(int sampleRate, int blockSize)
{
    // JUCE's AudioSource takes the block size first, hence the swapped order.
    if (tempoSource != nullptr)
        tempoSource->prepareToPlay(blockSize, sampleRate);
    if (companion != nullptr)
        companion->prepareToPlay(sampleRate, blockSize);
    prepared = true;
}

void AudioMedia::releaseResources()
{
    if (tempoSource != nullptr)
        tempoSource->releaseResources();
    if (companion != nullptr)
        companion->releaseResources();
    prepared = false;
}

// A seek before the first block prepares the transport at its own rate.
void AudioMedia::prepareTransportIfNeeded()
{
    if (!prepared && tempoSource != nullptr)
    {
        // The block size is not known yet, so defaultBlockSize is used; prepared stops later seeks
        // preparing again.
        tempoSource->prepareToPlay(defaultBlockSize, transport->getSampleRate());
        prepared = true;
    }
}

bool AudioMedia::processBuffer(juce::AudioBuffer<float>& buffer, int, int, int, juce::MidiBuffer&, NoteState*)
{
    const int numSamples = buffer.getNumSamples();
    if (numSamples <= 0)
        return true;

    // Cleared first, so a drifting or unready media yields silence.
    buffer.clear();
    const int t = getPositionMs();

    sendOutgoingMidi(companion != nullptr ? companion->getAudioSystem() : nullptr);

    if (tempoSource != nullptr && engine != nullptr && engine->isReady())
    {
        // While drifting the transport is not read, so the buffer stays silent and the read
        // position holds.
        if (!isDrifting())
            tempoSource->getNextAudioBlock(juce::AudioSourceChannelInfo(buffer));

        // Only channel 0 is fed, before gain, in pieces of at most feedPiece samples, e.g. 1000
        // samples with feedPiece 256 go as 256, 256, 256 and 232.
        if (attached != nullptr && buffer.getNumChannels() > 0)
            for (int start = 0; start < numSamples; start += feedPiece)
                attached->feed(buffer.getReadPointer(0, start), std::min(feedPiece, numSamples - start));

        buffer.applyGain(gain.load());

        // The clock is blended toward the transport's read position in seconds by
        // clockBlendWeight.
        const double rate = transport->getSampleRate();
        const double seconds = rate > 0.0 ? (double)transport->getNextReadPosition() / rate : 0.0;
        if (clock != nullptr)
            clock->setPosition(seconds, clockBlendWeight);
    }
    else if (companion != nullptr)
    {
        // The companion renders at the media's position, playing only while not drifting.
        companion->render(buffer, t, !isDrifting(), 1.0f);
    }
    return true;
}

int AudioMedia::queryActor(int what, int value, void* data)
{
    // With nothing attached, queries answer 0 or false.
    return attached != nullptr ? attached->query(what, value, data) : 0;
}

bool AudioMedia::queryActorFlag(int what, int value, void* data)
{
    return attached != nullptr && attached->queryFlag(what, value, data);
}

void AudioMedia::stopPlayers()
{
    if (companion != nullptr)
        companion->stopPlayers();
}

int AudioMedia::getLengthMs()
{
    if (transport == nullptr)
        return 0;
    const double rate = transport->getSampleRate();
    // E.g. 441000 samples at 44100 Hz gives 10000 ms; an unknown rate gives 0.
    return rate > 0.0 ? juce::roundToInt((double)transport->getTotalLength() / rate * 1000.0) : 0;
}

void AudioMedia::stop(bool seekToClock)
{
    stopPlayers();
    // Seeking to the clock's position realigns the transport and companion with where the clock
    // stopped.
    if (seekToClock && clock != nullptr)
        seekMs(juce::roundToInt(clock->getPositionMs()));
}

bool AudioMedia::seekMs(int ms)
{
    Media::seekMs(ms);

    if (transport != nullptr)
    {
        // Prepared first, so a seek before the first block still reaches a prepared source.
        prepareTransportIfNeeded();
        // E.g. 1 ms at 44100 Hz is 44.1 samples, so reading resumes at sample 44.
        const double rate = transport->getSampleRate();
        if (rate > 0.0)
            transport->setNextReadPosition((juce::int64)(ms / 1000.0 * rate)); // whole samples, truncated
    }

    if (companion != nullptr)
        companion->seekMs(ms);
    return true;
}

void AudioMedia::setTempo(double ratio)
{
    if (tempoSource != nullptr)
        tempoSource->setTempo(ratio);
    if (companion != nullptr)
        companion->setTempo(ratio);
}

void AudioMedia::setGain(float newGain)
{
    Media::setGain(newGain);
    if (companion != nullptr)
        companion->setGain(newGain);
}

void AudioMedia::attachProcessor(AttachedProcessor::Ptr processor)
{
    attached = std::move(processor);
}
