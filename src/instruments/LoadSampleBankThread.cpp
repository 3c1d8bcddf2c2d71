#include "instruments/LoadSampleBankThread.h"

#include "core/ZipArchive.h"
#include "instruments/SampleBankSfz.h"
#include "instruments/SamplerSynth.h"

LoadSampleBankThread::LoadSampleBankThread(SamplerSynth* target, juce::InputStream* data)
    : juce::Thread("LoadSampleBankThread"), sampler(target), archiveData(data)
{
}

LoadSampleBankThread::~LoadSampleBankThread()
{
    // The stream must outlive the reading.
    waitForThreadToExit(-1);
}

void LoadSampleBankThread::run()
{
    if (sampler == nullptr || archiveData == nullptr)
        return;
    std::unique_ptr<ZipArchive> tree(
        ZipArchive::createFromZipFile(new juce::ZipFile(archiveData.get(), false)));
    SampleBank::Ptr bank = new SampleBankSfz(tree.get());
    sampler->setSampleBank(bank.get());
}
