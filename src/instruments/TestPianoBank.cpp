#include "instruments/TestPianoBank.h"

#include "core/ZipArchive.h"
#include "instruments/SampleBankSfz.h"
#include "instruments/TestPianoBankData.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace
{
// Both are made as the library loads, so a loader that runs while the process ends still finds them.
std::mutex decoding;
// How often a caller waiting for another's decoding looks whether it should stop.
constexpr auto stopLookInterval = std::chrono::milliseconds(5);
std::weak_ptr<SampleBank> shared;

SampleBankSfz::Ptr decode(const std::function<bool()>& shouldStop)
{
    juce::MemoryInputStream data(TestPianoBankData::getData(), TestPianoBankData::getSize(), false);
    std::unique_ptr<ZipArchive> tree(ZipArchive::createFromZipFile(new juce::ZipFile(&data, false)));
    return new SampleBankSfz(tree.get(), shouldStop);
}
} // namespace

std::shared_ptr<SampleBank> TestPianoBank::acquire(const std::function<bool()>& shouldStop)
{
    // Tried, not waited for, so that a caller told to stop leaves at once; a plain lock, as thread checkers
    // see a timed lock's clock wait only as its release.
    std::unique_lock<std::mutex> guard(decoding, std::defer_lock);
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
    SampleBankSfz::Ptr decoded = decode(shouldStop);
    if (decoded->wasStopped())
        return nullptr;
    decoded->incReferenceCount();
    std::shared_ptr<SampleBank> bank(decoded.get(), [](SampleBank* b) { b->decReferenceCount(); });
    shared = bank;
    return bank;
}
