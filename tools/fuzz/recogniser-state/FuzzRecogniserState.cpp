// The recogniser's state block (polyphony, spectrum mode, sensitivity) restored into a new recogniser that
// then hears a phrase, as the player does when it rebuilds the recogniser for another sample rate.

#include "../FuzzTarget.h"
#include "../RecogniserRun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GuitarRecognitionProcessor4 recogniser(10, 44100);
    recogniser.restoreState(fuzzBlock(data, size));
    playPhrase(recogniser);
    return 0;
}

std::vector<juce::MemoryBlock> fuzzSeeds()
{
    std::vector<juce::MemoryBlock> seeds;
    for (const int polyphony : {1, 6})
        for (const int mode : {1, 4})
        {
            GuitarRecognitionProcessor4 recogniser(10, 44100);
            recogniser.setPolyphony(polyphony);
            recogniser.setSpectrumMode(mode);
            recogniser.setSensitivity(0.5f);
            juce::MemoryBlock state;
            if (recogniser.saveState(state))
                seeds.push_back(state);
        }
    return seeds;
}
