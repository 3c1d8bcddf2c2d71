#pragma once

#include <juce_core/juce_core.h>

// An older pull-style processing interface: a processor reads its audio from the processor it wraps and
// hands it on, changed, to whoever reads from it. Reference-counted; the base answers 0, false or nothing.
//
// Threading: each implementation states its own contract.
class Processor : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Processor>;

    ~Processor() override = default;

    // Sets the processor this one reads from; true when taken.
    virtual bool setInput(Processor* input) { return false; }

    virtual int getSampleRate() { return 0; }

    // Reads numSamples samples of numChannels channels into the channel arrays; answers the samples read,
    // 0 at the end.
    virtual int read(float** channels, int numChannels, int numSamples) { return 0; }

    // The position of the audio read so far, in seconds of the source.
    virtual double getPositionSeconds() { return 0.0; }
};
