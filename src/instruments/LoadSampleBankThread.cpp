#include "instruments/LoadSampleBankThread.h"

#include "core/SignalStack.h"
#include "instruments/SamplerSynth.h"

LoadSampleBankThread::LoadSampleBankThread(SamplerSynth* target, Source bankSource)
    : juce::Thread("LoadSampleBankThread"), sampler(target), source(std::move(bankSource))
{
    // From now on, not once the worker starts: whoever asks meanwhile must not take the sampler as ready.
    if (sampler != nullptr)
        sampler->setAwaitingBank(source != nullptr);
}

LoadSampleBankThread::~LoadSampleBankThread()
{
    // The worker writes into the sampler and into the held bank; told to stop, it does so within a sound.
    signalThreadShouldExit();
    waitForThreadToExit(-1);
}

void LoadSampleBankThread::run()
{
    SignalStack::prepareAndUseOnThisThread();
    if (sampler == nullptr || source == nullptr)
        return;
    bank = source([this] { return threadShouldExit(); });
    if (bank != nullptr)
        sampler->setSampleBank(bank.get());
    sampler->setAwaitingBank(false); // a bank that failed to come is waited for no more
}
