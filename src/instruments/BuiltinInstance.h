#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class NoteState;

// What the built-in instruments and effects share: a reference-counted framework plug-in instance
// with a name and a description, one program, no editor, and blocks rendered by renderBlock.
//
// Threading: renderBlock (and processBlock) run on the audio thread under the player's lock and
// must not allocate or block; the parameter, program and state operations run on the message
// thread without any lock of this base.
class BuiltinInstance : public juce::ReferenceCountedObject, public juce::AudioPluginInstance
{
public:
    ~BuiltinInstance() override = default;

    /** Renders into the buffer; notes is null outside the player. */
    virtual void renderBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, NoteState* notes) = 0;

    const juce::String& getDescription() const { return description; }

    // AudioPluginInstance
    const juce::String getName() const override { return name; }
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    const juce::String getInputChannelName(int channelIndex) const override;
    const juce::String getOutputChannelName(int channelIndex) const override;
    bool isInputChannelStereoPair(int) const override { return false; }
    bool isOutputChannelStereoPair(int) const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return "default program"; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}
    void* getPlatformSpecificData() override { return this; }

protected:
    // The framework's default buses: stereo input and output, both off until configured.
    BuiltinInstance(const juce::String& name, const juce::String& description);

    /** The fields every built-in describes alike. */
    void fillInCommonDescription(juce::PluginDescription& description) const;

private:
    const juce::String name, description;
};
