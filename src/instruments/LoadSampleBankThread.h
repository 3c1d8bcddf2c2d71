#pragma once

#include <juce_core/juce_core.h>

#include <memory>

class SamplerSynth;

// Reads the SFZ bank held in a zip stream and installs it in a sampler instrument.
//
// Threading: run() is the worker; it shares only the sampler, whose lock guards the installation. The
// owner must keep the sampler alive until the thread has finished (see isThreadRunning).
class LoadSampleBankThread : public juce::Thread
{
public:
    // Takes ownership of archiveData; sampler is not owned.
    LoadSampleBankThread(SamplerSynth* sampler, juce::InputStream* archiveData);
    ~LoadSampleBankThread() override;

    void run() override;

private:
    SamplerSynth* sampler;
    std::unique_ptr<juce::InputStream> archiveData;
};
