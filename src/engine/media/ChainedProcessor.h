#pragma once

#include "engine/media/Processor.h"

// A processor that passes every operation to the processor it wraps (which it owns) and answers its
// result; without one it answers 0, false or nothing. Derived processors change the operations they
// process.
//
// Threading: as the wrapped processor's.
class ChainedProcessor : public Processor
{
public:
    explicit ChainedProcessor(Processor* wrappedProcessor = nullptr) : wrapped(wrappedProcessor) {}

    bool setInput(Processor* input) override { return wrapped != nullptr && wrapped->setInput(input); }
    int getSampleRate() override { return wrapped != nullptr ? wrapped->getSampleRate() : 0; }

    int read(float** channels, int numChannels, int numSamples) override
    {
        return wrapped != nullptr ? wrapped->read(channels, numChannels, numSamples) : 0;
    }

    double getPositionSeconds() override { return wrapped != nullptr ? wrapped->getPositionSeconds() : 0.0; }

protected:
    Processor::Ptr wrapped;
};
