#pragma once

#include "app/TonverraInterface.h"
#include "plugin/BlockSettings.h"
#include "plugin/HostMidiRoom.h"
#include "plugin/HostStateTaking.h"
#include "plugin/SongStart.h"
#include "plugin/SoundReadiness.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

class ExternalAudioSystem;

// The plug-in's processor: one controller per instance, fed by the host through its host-fed audio
// system. The ten setting codes are its host parameters; its state is the controller's project
// settings; its editor shows the program's main content.
//
// Threading: construction, destruction and the editor on the host's user-interface thread, which is
// the framework's message thread while it calls. processBlock on the host's processing thread: no
// lock, no allocation after the first block. The wrapper sets parameters and the state on the
// message thread (a host's parameter value waits for the plug-in's message loop), and what a block plays
// with of a host's value on the processing thread before the block (setForBlock); reading a
// parameter or its text may come on any thread, and so may its name and label and the program's
// name, which never change, and whether its instrument can sound (under the player's lock, as a
// block). prepareToPlay, releaseResources and the programs come on the message thread, as the
// wrapper's calls that change the instance. While no editor is open the message loop pumps the
// controller's engine, on the message thread.
class SKPlugin : public juce::AudioProcessor,
                 public TonverraInterface::ControlObserver,
                 public HostMidiRoom,
                 public SoundReadiness,
                 public BlockSettings,
                 public SongStart,
                 public HostStateTaking
{
public:
    static constexpr int numParameters = 10;

    SKPlugin();
    ~SKPlugin() override;

    TonverraInterface& getController() { return *controller; }
    /** The wrapper type's name: always "VST" here. */
    static juce::String getWrapperTypeName();
    /** The host's name as the status section shows it. */
    static juce::String getHostDisplayName();

    // juce::AudioProcessor
    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int blockSize) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    /** The guitar passes through dry, the notes sounding end once and none begins; recognition rests. */
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int index) override;
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& destination) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    /** Parameters past the ten settings are named and shown "Undefined". */
    juce::String getParameterName(int index, int maximumLength) override;
    juce::String getParameterText(int index, int maximumLength) override;

    // TonverraInterface::ControlObserver
    void controlChanged(int code, float normalisedValue) override;

    // HostMidiRoom
    void prepareHostMidi(int eventsPerBlock) override { hostMidiEvents = eventsPerBlock; }
    void hostMidiDropped(int events, int eventsPerBlock) override;

    // SoundReadiness
    bool canSound() override { return controller->canInstrumentSound(); }

    // BlockSettings
    void setForBlock(int index, float value) override { controller->setForBlock(index, value); }
    void applyHostValue(int index, float value) override { controller->applyHostValue(index, value); }
    void songStartsAt(juce::int64 songSample) override;

    // HostStateTaking: a state that cannot be read is told to the user, and the settings stay.
    bool takeHostState(const void* data, int sizeInBytes) override;

    /** Whether a host change is being ignored because the plug-in itself is telling the host. */
    bool isNotifyingHost() const { return notifying.load(); }

private:
    class Parameter;

    void restoreState(std::unique_ptr<juce::XmlElement> state, int sizeInBytes);

    ExternalAudioSystem* audioSystem = nullptr; // the controller's engine owns it
    int hostMidiEvents = 0;                     // 0 until the wrapper tells; message thread
    std::unique_ptr<TonverraInterface> controller;
    std::atomic<bool> notifying{false};

    JUCE_DECLARE_WEAK_REFERENCEABLE(SKPlugin)
    JUCE_DECLARE_NON_COPYABLE(SKPlugin)
};
