#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class AudioSystem;

// The collaborators of the media actors, each with the least the media ask of it. Whoever creates a
// medium supplies them; the engine's own play clock and state reach the media through MediaClock and
// MediaEngine (EngineMediaClock and EngineMediaState adapt the engine's own).

// The engine's play clock as the media read and steer it.
class MediaClock
{
public:
    virtual ~MediaClock() = default;

    // The position in milliseconds; every reading advances the clock.
    virtual double getPositionMs() = 0;
    // Real time since the clock started, in milliseconds.
    virtual double getRunningTimeMs() = 0;
    virtual double getRate() = 0;
    // Pulls a running clock 1 / (blendWeight + 1) of the way towards the position.
    virtual void setPosition(double seconds, int blendWeight) = 0;
    // Jumps to the position; the position before becomes the start of the next blend.
    virtual void setPositionMs(double ms) = 0;
};

// The engine that plays the media.
class MediaEngine
{
public:
    virtual ~MediaEngine() = default;

    // Set once the engine is constructed: media render from their own sources only then.
    virtual bool isReady() = 0;
};

// Plays a MIDI performance in step with the clock: the MIDI companion of an audio medium, the MIDI file
// player of a MIDI medium.
class MediaMidiPlayer
{
public:
    virtual ~MediaMidiPlayer() = default;

    virtual void prepareToPlay(int sampleRate, int blockSize) = 0;
    virtual void releaseResources() = 0;
    virtual void stopPlayers() = 0;
    virtual void seekMs(int ms) = 0;
    virtual void setTempo(double ratio) = 0;
    virtual void setGain(float gain) = 0;
    // Renders the block at the position; playing is false while the engine's playback is stopped.
    virtual void render(juce::AudioBuffer<float>& buffer, int positionMs, bool playing, float level) = 0;
    // The audio system of the engine the player belongs to; null when there is none.
    virtual AudioSystem* getAudioSystem() = 0;
};

// Keeps a MIDI medium's players in step with the clock.
class MediaSynchroniser
{
public:
    virtual ~MediaSynchroniser() = default;

    virtual void stopPlayers() = 0;
    virtual void seekMs(int ms, MediaClock& clock) = 0;
    virtual void setTempo(double ratio) = 0;
};

// Renders a MIDI medium's notes to audio.
class MediaSynthesiser
{
public:
    virtual ~MediaSynthesiser() = default;

    // Playback ratio 44100 / sample rate, given before prepareToPlay.
    virtual void setPlaybackRatio(double ratio) = 0;
    virtual void prepareToPlay(int sampleRate, int blockSize) = 0;
    virtual void releaseResources() = 0;
    virtual void render(juce::AudioBuffer<float>& buffer) = 0;
};

// The audio transport that reads an audio medium's recording.
class MediaTransport : public juce::PositionableAudioSource
{
public:
    virtual double getSampleRate() = 0;
};

// A processor attached to an audio medium: it is fed the medium's first channel and answers the medium's
// queries.
class AttachedProcessor : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AttachedProcessor>;

    virtual void feed(const float* samples, int numSamples) = 0;
    virtual int query(int what, int value, void* data) = 0;
    virtual bool queryFlag(int what, int value, void* data) = 0;
};

// The picture and sound of a video medium.
class VideoSource : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<VideoSource>;

    // Reads up to numSamples samples of two channels into the buffer; answers the samples read.
    virtual int readAudio(juce::AudioBuffer<float>& destination, int numSamples) = 0;
    // The position of the sound read so far, in seconds.
    virtual double getPositionSeconds() = 0;
    // Reads the next frame as 32-bit pixels; answers the bytes written.
    virtual int readFrame(void* destination, int sizeInBytes) = 0;
};
