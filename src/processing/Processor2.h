#pragma once

#include "processing/Parameterized.h"

#include <juce_audio_basics/juce_audio_basics.h>

class NoteState;

// An audio/MIDI processing object run by an audio system once per block. The audio system
// asks wantsFloat, wantsInt16 and wantsBuffer to pick the processing variant; a variant
// returns true when it produced output.
//
// 16-bit audio is interleaved: sample i of channel c is at index i * numChannels + c.
//
// Threading: prepareToPlay and releaseResources run on the thread that starts or stops the
// device or adds/removes the client (never during a block); the process calls run on the
// audio thread and must not allocate, block or do I/O.
class Processor2 : public Parameterized
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Processor2>;

    virtual void prepareToPlay(int sampleRate, int blockSize) {}
    /** Sizes what the blocks fill for a block's MIDI of this many events (the whole host block's, which
        may all fall into one piece), so that no block allocates for fewer. Called like prepareToPlay. */
    virtual void prepareMidi(int eventsPerBlock) {}
    virtual void releaseResources() {}

    virtual bool acceptsAudioInput() { return false; }
    virtual bool producesAudioOutput() { return false; }

    virtual bool processInt16(const short* in, int numInputChannels, short* out, int numOutputChannels,
                              int numSamples, juce::MidiBuffer& midi)
    {
        return false;
    }
    virtual bool wantsInt16() { return false; }

    virtual bool processFloat(const float* const* in, int numInputChannels, float* const* out,
                              int numOutputChannels, int numSamples, juce::MidiBuffer& midi)
    {
        return false;
    }
    virtual bool wantsFloat() { return false; }

    /** notes is the block's note snapshot where the caller has one, else null. */
    virtual bool processBuffer(juce::AudioBuffer<float>& buffer, int numInputChannels, int numOutputChannels,
                               int sampleRate, juce::MidiBuffer& midi, NoteState* notes)
    {
        return false;
    }
    virtual bool wantsBuffer() { return false; }

    /** While bypassed the client lets its input through dry, ends once what it left sounding and starts
        nothing new. The audio system says so before each block, on the audio thread. */
    virtual void setBypassed(bool bypassed) {}

    virtual void getState(juce::MemoryBlock& destination) {}
    virtual void setState(const void* data, int sizeInBytes) {}
};
