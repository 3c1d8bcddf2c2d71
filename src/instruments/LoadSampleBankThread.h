#pragma once

#include "instruments/SampleBank.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

class SamplerSynth;

// Fetches a sample bank on a worker and installs it in a sampler instrument; holds the bank for as long
// as it lives, so that a bank shared between instruments stays while one of them has it. From its making
// until the worker is done, the sampler tells that it cannot sound yet. Destroying the loader stops the
// fetch: the source is asked to look at its stop question often, so closing an instrument never waits
// for its sounds to be decoded.
//
// Threading: run() is the worker; it shares only the sampler, whose lock guards the installation and whose
// awaiting flag is atomic, and whatever the source shares under its own lock. The owner must keep the sampler
// alive until the thread has finished (see isThreadRunning).
class LoadSampleBankThread : public juce::Thread
{
public:
    /** Answers true once the fetch is no longer wanted. */
    using ShouldStop = std::function<bool()>;
    /** Fetches the bank, or gives up with null once shouldStop says so. */
    using Source = std::function<std::shared_ptr<SampleBank>(const ShouldStop& shouldStop)>;

    // sampler is not owned.
    LoadSampleBankThread(SamplerSynth* sampler, Source source);
    ~LoadSampleBankThread() override;

    void run() override;

private:
    SamplerSynth* sampler;
    Source source;
    std::shared_ptr<SampleBank> bank;
};
