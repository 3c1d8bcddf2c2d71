#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

// The click track: an accent sound on every fourth beat and a normal sound on the others, mixed at a
// quarter of their level. Off until switched on with a beat length.
//
// Threading: mix runs on the audio thread inside the player's block; the sounds are replaced and the
// metronome switched on the message thread under the player's lock.
class Metronome
{
public:
    /** Exchanges the sounds with the given ones; a null sound plays no click. */
    void swapSounds(std::unique_ptr<juce::AudioBuffer<float>>& accent,
                    std::unique_ptr<juce::AudioBuffer<float>>& normal);
    void setOn(bool shouldBeOn, int samplesPerBeat);

    void mix(float* const* out, int numChannels, int numSamples);

private:
    bool on = false;
    bool clicking = false;
    int position = 0;
    int samplesPerBeat = 0;
    int beat = 0;
    int readPosition = 0;
    std::unique_ptr<juce::AudioBuffer<float>> accentClick, normalClick;
};
