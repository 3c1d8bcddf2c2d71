#include "instruments/TestPianoBank.h"

#include "core/ZipArchive.h"
#include "instruments/SampleBankSfz.h"
#include "instruments/TestPianoBankData.h"

#include <mutex>

namespace
{
// Both are made as the library loads, so a loader that runs while the process ends still finds them.
std::mutex decoding;
std::weak_ptr<SampleBank> shared;

SampleBank::Ptr decode()
{
    juce::MemoryInputStream data(TestPianoBankData::getData(), TestPianoBankData::getSize(), false);
    std::unique_ptr<ZipArchive> tree(ZipArchive::createFromZipFile(new juce::ZipFile(&data, false)));
    return new SampleBankSfz(tree.get());
}
} // namespace

std::shared_ptr<SampleBank> TestPianoBank::acquire()
{
    const std::lock_guard<std::mutex> guard(decoding);
    if (auto bank = shared.lock())
        return bank;
    // The holders share one reference of the bank's own count: samplers that still play its sounds keep
    // them, whoever lets go last.
    SampleBank::Ptr decoded = decode();
    decoded->incReferenceCount();
    std::shared_ptr<SampleBank> bank(decoded.get(), [](SampleBank* b) { b->decReferenceCount(); });
    shared = bank;
    return bank;
}
