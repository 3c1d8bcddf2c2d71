// A saved instrument state as the host hands it back: the same bytes go to each built-in synthesiser and to
// the sampler through their hosted processors, which then play a few notes. What an instrument accepts it
// must play as finite sound.

#include "../BankRun.h"
#include "../FuzzTarget.h"
#include "instruments/engines/SynthPlugins.h"

#include <cmath>

namespace
{
// Makes fresh processors on each call: four built-in synthesisers and a sampler whose bank is a
// single sfz region mapping a.wav over keys 0 to 127, so every note played reaches a sample. The
// zip bytes are built once; the archive tree is read again on each call.
std::vector<VSTHostProcessor::Ptr> instruments()
{
    using namespace sampler_fixtures;
    static const auto zip = makeZip({{"bank.sfz", text("<region>\nsample=a.wav\nlokey=0\nhikey=127\n")},
                                     {"a.wav", encodeWav(shortTone(2))}});
    juce::MemoryInputStream stream(zip, false);
    std::unique_ptr<ZipArchive> root(ZipArchive::createFromZipFile(new juce::ZipFile(&stream, false)));

    EPianoSynthPlugin epiano;
    PianoSynthPlugin piano;
    JX10SynthPlugin jx10;
    DX10SynthPlugin dx10;
    return {epiano.createProcessor(), piano.createProcessor(), jx10.createProcessor(), dx10.createProcessor(),
            VSTHostProcessor::createSampler(*root, "Fuzz", 0)};
}

// Six blocks of 256 samples, each adding one note-on that climbs in key, velocity and offset:
// block 0 is note 36, velocity 20 at sample 0, and block 5 is note 81, velocity 120 at sample 40.
// Block 4 also sends all-notes-off at sample 200.
void play(VSTHostProcessor& instrument)
{
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 6; ++block)
    {
        // Cleared each block, so any sample that is not finite can only have come from the
        // instrument.
        buffer.clear();
        midi.clear();
        midi.addEvent(juce::MidiMessage::noteOn(1, 36 + block * 9, (juce::uint8)(20 + block * 20)),
                      block * 8);
        if (block == 4)
            midi.addEvent(juce::MidiMessage::allNotesOff(1), 200);
        instrument.processBuffer(buffer, 2, 2, 44100, midi, nullptr);
        // Both channels and every sample are checked; a NaN or infinity ends the run as a fault.
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (!std::isfinite(buffer.getSample(c, i)))
                    fuzzFault("an instrument played a restored state as a sound that is not a number");
    }
}
} // namespace

// Every input goes to all five instruments, each built anew for this input, so no restored state
// carries over to the next input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const auto& instrument : instruments())
    {
        // A null here comes from the build, not from the input.
        if (instrument == nullptr)
            fuzzFault("a built-in instrument could not be made");
        instrument->setState(data, (int)size);
        play(*instrument);
    }
    return 0;
}

// Seeds are the states at the first and last program of each instrument; empty states are skipped.
// An instrument with one program gives the same state twice.
std::vector<juce::MemoryBlock> fuzzSeeds()
{
    std::vector<juce::MemoryBlock> seeds;
    for (const auto& instrument : instruments())
        for (const int program : {0, instrument->getNumPrograms() - 1})
        {
            instrument->setCurrentProgram(program);
            juce::MemoryBlock state;
            instrument->getState(state);
            if (state.getSize() > 0)
                seeds.push_back(state);
        }
    return seeds;
}
