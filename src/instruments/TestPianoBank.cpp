#include "instruments/TestPianoBank.h"

#include "instruments/SampleBankSfz.h"
#include "instruments/TestPianoBankData.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

namespace
{
// Both are made as the library loads, so a loader that runs while the process ends still finds them.
std::mutex making;
// How often a caller waiting for another's making looks whether it should stop.
constexpr auto stopLookInterval = std::chrono::milliseconds(5);
std::weak_ptr<SampleBank> shared;

void placeSample(const juce::String& path, StereoSound& sound)
{
    for (int i = 0; i < TestPianoBankData::getNumSamples(); ++i)
        if (const auto& sample = TestPianoBankData::getSample(i); path == sample.path)
        {
            sound.referTo(sample.frames, sample.numFrames);
            return;
        }
}

// The samples were decoded as the program was built: the bank plays them where they lie.
SampleBankSfz::Ptr make(const std::function<bool()>& shouldStop)
{
    // The kernel reads them in ahead, so that a note's first sounding finds them in memory, not on disk.
    const auto page = (std::uintptr_t)sysconf(_SC_PAGESIZE);
    const auto begin = (std::uintptr_t)TestPianoBankData::getDataBegin() / page * page;
    madvise((void*)begin, (std::uintptr_t)TestPianoBankData::getDataEnd() - begin, MADV_WILLNEED);
    return new SampleBankSfz(juce::String::fromUTF8(TestPianoBankData::getSampleMap()), placeSample,
                             shouldStop);
}
} // namespace

std::shared_ptr<SampleBank> TestPianoBank::acquire(const std::function<bool()>& shouldStop)
{
    // Tried, not waited for, so that a caller told to stop leaves at once; a plain lock, as thread checkers
    // see a timed lock's clock wait only as its release.
    std::unique_lock<std::mutex> guard(making, std::defer_lock);
    while (!guard.try_lock())
    {
        if (shouldStop && shouldStop())
            return nullptr;
        std::this_thread::sleep_for(stopLookInterval);
    }
    if (auto bank = shared.lock())
        return bank;
    // The holders share one reference of the bank's own count: samplers that still play its sounds keep
    // them, whoever lets go last.
    SampleBankSfz::Ptr made = make(shouldStop);
    if (made->wasStopped())
        return nullptr;
    made->incReferenceCount();
    std::shared_ptr<SampleBank> bank(made.get(), [](SampleBank* b) { b->decReferenceCount(); });
    shared = bank;
    return bank;
}
