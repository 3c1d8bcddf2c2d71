// An SFZ sample map as the sampler reads it from a bank archive, beside a WAV and an Ogg Vorbis sample it
// may name, and the bank it makes played across its keys and velocities.

#include "../BankRun.h"
#include "../FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace sampler_fixtures;
    if (size == 0)
        return 0; // the framework cannot copy an empty entry into a zip
    static const auto wav = encodeWav(shortTone(2));
    static const auto ogg = encodeOgg(shortTone(1));
    playZip(makeZip({{"bank.sfz", fuzzBlock(data, size)}, {"a.wav", wav}, {"s/b.ogg", ogg}}));
    return 0;
}

std::vector<juce::MemoryBlock> fuzzSeeds()
{
    using sampler_fixtures::text;
    return {text("<group>\r\nlovel=20\r\nhivel=100\r\n<region>\r\nsample=a.wav\r\nlokey=c3\r\nhikey=c5\r\n"
                 "pitch_keycenter=60\r\ntune=-20\r\n<region>\r\nsample=\\s\\b.ogg\r\nkey=72\r\nlovel=1\r\n"
                 "hivel=127\r\nloop_start=100\r\nloop_end=500\r\n"),
            text("// comment\n<region> sample=s/b.ogg lokey=40 hikey=90 loop_start=0 loop_end=599\n")};
}
