#pragma once

#include "engine/media/Media.h"
#include "processing/Processor2.h"

#include <array>
#include <memory>

// A MIDI performance played by its MIDI file player, or, once the engine is ready and a synchroniser
// keeps it in step, rendered by its synthesiser.
//
// Threading: as Media. prepareToPlay and releaseResources run while no block runs.
class MidiMedia : public Media
{
public:
    // Every collaborator may be null.
    MidiMedia(MediaEngine* engine, MediaClock* clock, std::unique_ptr<MediaSynchroniser> synchroniser,
              std::unique_ptr<MediaMidiPlayer> filePlayer, std::unique_ptr<MediaSynthesiser> synthesiser,
              juce::ReferenceCountedObject* reader = nullptr);

    void prepareToPlay(int sampleRate, int blockSize) override;
    void releaseResources() override;
    bool wantsBuffer() override { return true; }
    bool processBuffer(juce::AudioBuffer<float>& buffer, int numInputChannels, int numOutputChannels,
                       int sampleRate, juce::MidiBuffer& midi, NoteState* notes) override;

    void stopPlayers() override;
    int getLengthMs() override { return 0; }
    bool seekMs(int ms) override;
    void setTempo(double ratio) override;
    void setGain(float newGain) override;

    // Channels 0 to 15; other channel numbers are ignored.
    void setChannelProcessor(int channel, Processor2::Ptr processor);
    Processor2* getChannelProcessor(int channel) const;

private:
    MediaEngine* engine;
    std::unique_ptr<MediaSynchroniser> synchroniser;
    std::unique_ptr<MediaMidiPlayer> filePlayer;
    std::unique_ptr<MediaSynthesiser> synthesiser;
    std::array<Processor2::Ptr, 16> channelProcessors;
};
