#pragma once

// A sample bank read from an archive the way the sampler instrument reads it, then played across its keys
// and velocities, for the targets whose input ends up in a bank.

#include "../../tests/instruments/SamplerFixtures.h"
#include "core/ZipArchive.h"
#include "instruments/SamplerSynth.h"

#include <memory>

inline void playBank(Archive* node)
{
    SamplerSynth synth(node, "Fuzz", 0);
    synth.prepareToPlay(44100.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 8; ++block)
    {
        midi.clear();
        const int note = 24 + block * 11;
        midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8)(1 + block * 18)), block * 16);
        if (block >= 4)
            midi.addEvent(juce::MidiMessage::noteOff(1, note - 44), 128);
        synth.processBlock(buffer, midi);
    }
}

// The bytes as a zip file, read into a tree and played as the sample-bank loader does.
inline void playZip(const juce::MemoryBlock& zip)
{
    juce::MemoryInputStream stream(zip, false);
    std::unique_ptr<ZipArchive> root(ZipArchive::createFromZipFile(new juce::ZipFile(&stream, false)));
    playBank(root.get());
}

inline juce::AudioBuffer<float> shortTone(int channels)
{
    return sampler_fixtures::tone(channels, 600, 440.0);
}
