#pragma once

#include "instruments/Effect.h"

// The pass-through effect: the block leaves as it came.
//
// Threading: as Effect; renderBlock touches nothing.
class DirectEffect : public Effect
{
public:
    DirectEffect();

    void prepareToPlay(double sampleRate, int blockSize) override;
    void releaseResources() override {}
    void renderBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&, NoteState*) override {}
};
