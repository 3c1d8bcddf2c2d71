// A sample file of a bank: the first byte says whether the map names it as WAV or Ogg Vorbis, the rest is
// the file, decoded and played as the sampler does.

#include "../BankRun.h"
#include "../FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace sampler_fixtures;
    if (size <= 1)
        return 0; // the framework cannot copy an empty entry into a zip
    const juce::String name = (data[0] & 1) != 0 ? "a.ogg" : "a.wav";
    const auto sfz = text("<region>\nsample=" + name + "\nlokey=0\nhikey=127\nloop_start=10\nloop_end=300\n");
    playZip(makeZip({{"bank.sfz", sfz}, {name, fuzzBlock(data + 1, size - 1)}}));
    return 0;
}

std::vector<juce::MemoryBlock> fuzzSeeds()
{
    using namespace sampler_fixtures;
    std::vector<juce::MemoryBlock> seeds;
    auto withSelector = [&](char selector, const juce::MemoryBlock& file)
    {
        juce::MemoryBlock seed(&selector, 1);
        seed.append(file.getData(), file.getSize());
        seeds.push_back(seed);
    };
    withSelector(0, encodeWav(shortTone(1)));
    juce::WavAudioFormat wav;
    withSelector(0, encode(wav, shortTone(2), 0, 24));
    withSelector(1, encodeOgg(shortTone(2)));
    return seeds;
}
