#pragma once

#include "instruments/Synth.h"
#include "instruments/engines/SynthParameter.h"

// The plug-in side that the four synthesiser wrappers share: one hosted parameter per engine parameter,
// the engine's programs, the state block (current program number and the whole program table),
// preparation for two outputs and rendering over a cleared buffer. The engine applies a block's MIDI at
// its start and never reads the player's NoteState.
//
// Threading: renderBlock runs on the audio thread and allocates nothing; the parameter, program and
// state operations run on the message thread and write the engine's program table without a lock.
template <typename Engine> class EngineSynth : public Synth, public SynthParameterSource
{
public:
    void prepareToPlay(double sampleRate, int blockSize) override
    {
        setPlayConfigDetails(0, 2, sampleRate, blockSize);
        engine.setSampleRate((float)sampleRate);
    }
    void releaseResources() override {}

    int getNumPrograms() override { return Engine::numPrograms; }
    int getCurrentProgram() override { return engine.programs.getCurrent(); }
    void setCurrentProgram(int index) override { engine.setProgram(index); }
    const juce::String getProgramName(int index) override { return engine.programs.getName(index); }

    void getStateInformation(juce::MemoryBlock& destination) override
    {
        engine.programs.writeState(destination);
    }

    /** Only a block of the exact size is read; it selects its program number, then replaces the table. */
    void setStateInformation(const void* data, int sizeInBytes) override
    {
        if (engine.programs.readState(data, sizeInBytes))
            engine.setProgram(engine.programs.getCurrent());
    }

    void renderBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, NoteState*) override
    {
        buffer.clear();
        if (buffer.getNumChannels() < 2)
            return; // the engine writes two channels; the hosted processor always hands it two
        float* outputs[2] = {buffer.getWritePointer(0), buffer.getWritePointer(1)};
        engine.process(nullptr, outputs, buffer.getNumSamples(), midi);
    }

    Engine engine;

protected:
    EngineSynth(const juce::String& name, const juce::String& description) : Synth(name, description)
    {
        for (int i = 0; i < Engine::numParameters; ++i)
            addHostedParameter(std::make_unique<SynthParameter>(*this, i));
    }

    float getEngineParameter(int index) override { return engine.getParameter(index); }
    void setEngineParameter(int index, float value) override { engine.setParameter(index, value); }
    juce::String getEngineParameterName(int index) override { return engine.getParameterName(index); }
    juce::String getEngineParameterText(int index) override { return engine.getParameterText(index); }
    juce::String getEngineParameterLabel(int index) override { return engine.getParameterLabel(index); }

    /** Appends the parameters of group from a table of groups (each ended by -1). */
    static bool groupFrom(const int (*groups)[8], int numGroups, int group, std::vector<int>& indices)
    {
        if (group < 0 || group >= numGroups)
            return false;
        for (int i = 0; groups[group][i] >= 0; ++i)
            indices.push_back(groups[group][i]);
        return true;
    }
};
