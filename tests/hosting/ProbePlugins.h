#pragma once

#include "instruments/Effect.h"
#include "instruments/Synth.h"

// What a probe saw and how often its lifecycle operations ran.
struct ProbeLog
{
    int prepares = 0, releases = 0, destroyed = 0, blocks = 0;
    double preparedRate = 0.0;
    int preparedBlock = 0;
    int seenChannels = 0;
    std::vector<std::vector<float>> seenInput; // the buffer's channels as the plug-in got them
    NoteState* seenNotes = nullptr;
};

// Built-in plug-ins with chosen channel counts: each output channel c becomes 2 × its input + c + 1.
template <class Base> class Probe : public Base
{
public:
    Probe(int inputs, int outputs, ProbeLog& l) : Base("Probe", "Probe plug-in"), log(l)
    {
        this->setPlayConfigDetails(inputs, outputs, 44100.0, 512);
    }
    ~Probe() override { ++log.destroyed; }

    void prepareToPlay(double rate, int block) override
    {
        ++log.prepares;
        log.preparedRate = rate;
        log.preparedBlock = block;
    }
    void releaseResources() override { ++log.releases; }
    void renderBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&, NoteState* notes) override
    {
        ++log.blocks;
        log.seenNotes = notes;
        log.seenChannels = buffer.getNumChannels();
        log.seenInput.clear();
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            log.seenInput.emplace_back(buffer.getReadPointer(c),
                                       buffer.getReadPointer(c) + buffer.getNumSamples());
        for (int c = 0; c < this->getTotalNumOutputChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample(c, i, buffer.getSample(c, i) * 2.0f + (float)(c + 1));
    }

private:
    ProbeLog& log;
};

using ProbeEffect = Probe<Effect>;
using ProbeSynth = Probe<Synth>;
