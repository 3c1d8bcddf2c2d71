#pragma once

#include "instruments/SampleBank.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

class SamplerSynth;

// Fetches a sample bank on a worker and installs it in a sampler instrument; holds the bank for as long
// as it lives, so that a bank shared between instruments stays while one of them has it. From its making
// until the worker is done, the sampler tells that it cannot sound yet.
//
// Threading: run() is the worker; it shares only the sampler, whose lock guards the installation and whose
// awaiting flag is atomic, and whatever the source shares under its own lock. The owner must keep the sampler
// alive until the thread has finished (see isThreadRunning).
class LoadSampleBankThread : public juce::Thread
{
public:
    using Source = std::function<std::shared_ptr<SampleBank>()>;

    // sampler is not owned.
    LoadSampleBankThread(SamplerSynth* sampler, Source source);
    ~LoadSampleBankThread() override;

    void run() override;

private:
    SamplerSynth* sampler;
    Source source;
    std::shared_ptr<SampleBank> bank;
};
