// A zip file as the sample-bank loader opens it: the folder tree over its entries, every entry read through
// the tree, and the bank the sampler finds in it played.

#include "../BankRun.h"
#include "../FuzzTarget.h"

namespace
{
juce::String pathOf(const Archive& node)
{
    // Names are joined up to the root, whose own name is left out: "a.wav" under "Samples" gives
    // "Samples/a.wav".
    juce::String path = node.getName();
    for (auto* up = node.getParent(); up != nullptr && up->getParent() != nullptr; up = up->getParent())
        path = up->getName() + "/" + path;
    return path;
}

// Depth first, each node is opened again by its path from the root, so the path lookup is
// exercised as well as the tree.
void readAll(Archive& root, Archive& node)
{
    for (int i = 0; i < node.getNumChildren(); ++i)
    {
        Archive& child = *node.getChild(i);
        if (std::unique_ptr<juce::InputStream> stream(root.createInputStream(pathOf(child)));
            stream != nullptr)
        {
            char buffer[4096];
            // At most 256 reads of 4096 bytes (1 MiB) per entry; stops early when the stream is
            // exhausted or a read gives nothing.
            for (int total = 0; total < (1 << 20) && !stream->isExhausted(); total += (int)sizeof buffer)
                if (stream->read(buffer, (int)sizeof buffer) <= 0)
                    break;
        }
        readAll(root, child);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto zip = fuzzBlock(data, size);
    {
        juce::MemoryInputStream stream(zip, false);
        // The stream is declared first, so the archive is destroyed before it; the zip reader does
        // not own the stream.
        std::unique_ptr<ZipArchive> root(ZipArchive::createFromZipFile(new juce::ZipFile(&stream, false)));
        readAll(*root, *root);
    }
    playZip(zip);
    return 0;
}

std::vector<juce::MemoryBlock> fuzzSeeds()
{
    using namespace sampler_fixtures;
    const auto sfz = text("<group>\r\nlovel=1\r\n<region>\r\nsample=Samples\\a.wav\r\nkey=c4\r\n");
    // The backslash path and the second seed's upper-case "A.WAV" under a folder give path and
    // case variants.
    return {makeZip({{"bank.sfz", sfz}, {"Samples/a.wav", encodeWav(shortTone(1))}}),
            makeZip({{"Piano/bank.sfz", sfz}, {"Piano/Samples/A.WAV", encodeWav(shortTone(2))}})};
}
