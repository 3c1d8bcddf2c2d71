/*
 * Mixes clicks into output blocks: mix counts samples toward the next beat, restarts the click
 * there and adds it until it runs out.
 */
#include "engine/Metronome.h"

void Metronome::swapSounds(std::unique_ptr<juce::AudioBuffer<float>>& accent,
                           std::unique_ptr<juce::AudioBuffer<float>>& normal)
{
    std::swap(accentClick, accent);
    std::swap(normalClick, normal);
    // Playback stops so mix never continues a new sound at the old read position.
    clicking = false;
}

void Metronome::setOn(bool shouldBeOn, int beatLength)
{
    on = shouldBeOn && beatLength > 0;
    samplesPerBeat = beatLength;
    position = beat = readPosition = 0;
    clicking = false;
}

void Metronome::mix(float* const* out, int numChannels, int n)
{
    if (!on)
        return;

    position += n;
    // Example: 1000 samples per beat, blocks of 256; the fourth block brings position to 1024,
    // starting beat 1 at position 24.
    if (position > samplesPerBeat)
    {
        ++beat;
        clicking = true;
        position -= samplesPerBeat;
        readPosition = 0;
    }

    const auto* click = (beat % 4 == 0) ? accentClick.get() : normalClick.get();
    // A click with fewer samples left than this block stops instead of reading past its end.
    if (click == nullptr || click->getNumSamples() < readPosition + n)
        clicking = false;
    if (!clicking)
        return;

    for (int c = 0; c < juce::jmin(numChannels, click->getNumChannels()); ++c)
        juce::FloatVectorOperations::addWithMultiply(out[c], click->getReadPointer(c, readPosition), 0.25f,
                                                     n);
    readPosition += n;
}
