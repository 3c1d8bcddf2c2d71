#pragma once

#include "engine/media/Media.h"
#include "engine/media/TempoChangeAudioSource.h"

#include <memory>

// A recording played through its transport and a tempo-change source, optionally with a MIDI companion,
// feeding an attached processor and pulling the engine's clock towards the transport's position.
//
// Threading: as Media. prepareToPlay and releaseResources run while no block runs.
class AudioMedia : public Media
{
public:
    // The tempo-change source takes the transport over; engine and companion may be null.
    AudioMedia(MediaEngine* engine, MediaClock* clock, MediaTransport* transportToOwn,
               std::unique_ptr<MediaMidiPlayer> companion = nullptr,
               juce::ReferenceCountedObject* reader = nullptr);

    void prepareToPlay(int sampleRate, int blockSize) override;
    void releaseResources() override;
    bool wantsBuffer() override { return true; }
    bool processBuffer(juce::AudioBuffer<float>& buffer, int numInputChannels, int numOutputChannels,
                       int sampleRate, juce::MidiBuffer& midi, NoteState* notes) override;

    int queryActor(int what, int value, void* data) override;
    bool queryActorFlag(int what, int value, void* data) override;

    void stopPlayers() override;
    int getLengthMs() override;
    void stop(bool seekToClock) override;
    bool seekMs(int ms) override;
    void setTempo(double ratio) override;
    void setGain(float newGain) override;
    void attachProcessor(AttachedProcessor::Ptr processor) override;

    TempoChangeAudioSource* getTempoChangeSource() const { return tempoSource.get(); }

private:
    static constexpr int feedPiece = 512;
    static constexpr int clockBlendWeight = 10;
    static constexpr int defaultBlockSize = 512;

    MediaEngine* engine;
    MediaTransport* transport; // owned by the tempo-change source
    std::unique_ptr<TempoChangeAudioSource> tempoSource;
    std::unique_ptr<MediaMidiPlayer> companion;
    AttachedProcessor::Ptr attached;
    bool prepared = false;

    void prepareTransportIfNeeded();
};
