/*
 * Routes a MIDI medium's calls to whichever of its synchroniser, file player and synthesiser
 * exist, skipping null ones. Each block clears the buffer, reads the drifting position and flushes
 * queued MIDI through the file player's audio system. It then renders from the synthesiser when
 * the engine is ready and a synchroniser exists, and from the file player otherwise.
 */
#include "engine/media/MidiMedia.h"

MidiMedia::MidiMedia(MediaEngine* mediaEngine, MediaClock* mediaClock,
                     std::unique_ptr<MediaSynchroniser> sync, std::unique_ptr<MediaMidiPlayer> player,
                     std::unique_ptr<MediaSynthesiser> synth, juce::ReferenceCountedObject* mediaReader)
    : Media(mediaClock, mediaReader), engine(mediaEngine), synchroniser(std::move(sync)),
      filePlayer(std::move(player)), synthesiser(std::move(synth))
{
}

void MidiMedia::prepareToPlay(int sampleRate, int blockSize)
{
    // A sample rate of 0 or less leaves the synthesiser unprepared and avoids dividing by zero. At
    // 48000 Hz the ratio is 44100 / 48000 = 0.91875, given before prepareToPlay as the synthesiser
    // requires.
    if (synthesiser != nullptr && sampleRate > 0)
    {
        synthesiser->setPlaybackRatio(44100.0 / sampleRate);
        synthesiser->prepareToPlay(sampleRate, blockSize);
    }
    if (filePlayer != nullptr)
        filePlayer->prepareToPlay(sampleRate, blockSize);
}

void MidiMedia::releaseResources()
{
    if (synthesiser != nullptr)
        synthesiser->releaseResources();
    if (filePlayer != nullptr)
        filePlayer->releaseResources();
}

bool MidiMedia::processBuffer(juce::AudioBuffer<float>& buffer, int, int, int, juce::MidiBuffer&, NoteState*)
{
    // An empty block returns before reading the position, so that block does not advance the
    // clock.
    if (buffer.getNumSamples() <= 0)
        return true;

    buffer.clear();
    const int t = getPositionMs();

    sendOutgoingMidi(filePlayer != nullptr ? filePlayer->getAudioSystem() : nullptr);

    // When the engine is ready and a synchroniser exists but there is no synthesiser, the cleared
    // block stays silent.
    if (engine != nullptr && engine->isReady() && synchroniser != nullptr)
    {
        if (synthesiser != nullptr)
            synthesiser->render(buffer);
    }
    else if (filePlayer != nullptr)
    {
        // The file player is told it is playing only while the medium is not drifting. Its level
        // is always 1, and the stored gain reaches it through setGain.
        filePlayer->render(buffer, t, !isDrifting(), 1.0f);
    }
    return true;
}

void MidiMedia::stopPlayers()
{
    if (synchroniser != nullptr)
        synchroniser->stopPlayers();
    if (filePlayer != nullptr)
        filePlayer->stopPlayers();
}

bool MidiMedia::seekMs(int ms)
{
    // The clock moves first, so the synchroniser is handed the clock already at the new position.
    Media::seekMs(ms);
    if (synchroniser != nullptr && clock != nullptr)
        synchroniser->seekMs(ms, *clock);
    if (filePlayer != nullptr)
        filePlayer->seekMs(ms);
    return true;
}

void MidiMedia::setTempo(double ratio)
{
    if (synchroniser != nullptr)
        synchroniser->setTempo(ratio);
    if (filePlayer != nullptr)
        filePlayer->setTempo(ratio);
}

void MidiMedia::setGain(float newGain)
{
    // Only the stored gain and the file player change; the synthesiser gets no gain here.
    Media::setGain(newGain);
    if (filePlayer != nullptr)
        filePlayer->setGain(newGain);
}

void MidiMedia::setChannelProcessor(int channel, Processor2::Ptr processor)
{
    // Channel numbers outside 0 to 15 are ignored. Assigning releases the processor previously
    // held for that channel.
    if (channel >= 0 && channel < 16)
        channelProcessors[(size_t)channel] = std::move(processor);
}

Processor2* MidiMedia::getChannelProcessor(int channel) const
{
    return channel >= 0 && channel < 16 ? channelProcessors[(size_t)channel].get() : nullptr;
}
