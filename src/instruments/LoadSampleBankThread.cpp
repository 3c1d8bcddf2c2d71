#include "instruments/LoadSampleBankThread.h"

#include "instruments/SamplerSynth.h"

LoadSampleBankThread::LoadSampleBankThread(SamplerSynth* target, Source bankSource)
    : juce::Thread("LoadSampleBankThread"), sampler(target), source(std::move(bankSource))
{
}

LoadSampleBankThread::~LoadSampleBankThread()
{
    // The worker writes into the sampler and into the held bank.
    waitForThreadToExit(-1);
}

void LoadSampleBankThread::run()
{
    if (sampler == nullptr || source == nullptr)
        return;
    bank = source();
    if (bank != nullptr)
        sampler->setSampleBank(bank.get());
}
