#pragma once

#include "standalone/AudioDeviceSetupDetails.h"
#include "standalone/ChannelSelectorListBox.h"
#include "standalone/NoAudioDeviceNote.h"
#include "ui/toolkit/TNComponent.h"

#include <memory>

// The controls of one audio device type: output and input device, the device's own control panel,
// the active channels, the sample rate and the buffer size; when the type finds no device at all, a
// note that says so. Controls come and go with the device;
// their places are given by the section that holds the selector (the panel's resized asks it).
//
// Threading: message thread only; the manager's change messages arrive there.
class AudioDeviceSettingsPanel : public TNComponent,
                                 public juce::ChangeListener,
                                 public juce::ComboBox::Listener,
                                 public juce::Button::Listener
{
public:
    AudioDeviceSettingsPanel(ResourceArchive* resources, juce::AudioIODeviceType& type,
                             const AudioDeviceSetupDetails& setup);
    ~AudioDeviceSettingsPanel() override;

    /** Rebuilds the controls from the device type and the manager's open device. */
    void updateAllControls();

    /** The buffer sizes the chooser offers: those of 2.6 to 12 ms at the rate (48000 when 0) when
        there are any, else all of them. */
    static juce::Array<int> listedBufferSizes(const juce::Array<int>& sizes, double sampleRate);
    static juce::String bufferSizeText(int size, double sampleRate);

    void resized() override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override;
    void comboBoxChanged(juce::ComboBox* box) override;
    void buttonClicked(juce::Button* button) override;

    juce::ComboBox* getOutputDeviceChooser() const { return outputDeviceDropDown.get(); }
    juce::ComboBox* getInputDeviceChooser() const { return inputDeviceDropDown.get(); }
    juce::ComboBox* getSampleRateChooser() const { return sampleRateDropDown.get(); }
    juce::ComboBox* getBufferSizeChooser() const { return bufferSizeDropDown.get(); }
    juce::Label* getOutputDeviceLabel() const { return outputDeviceLabel.get(); }
    juce::Label* getInputDeviceLabel() const { return inputDeviceLabel.get(); }
    juce::Label* getSampleRateLabel() const { return sampleRateLabel.get(); }
    juce::Label* getBufferSizeLabel() const { return bufferSizeLabel.get(); }
    juce::Label* getInputChannelLabel() const { return inputChanLabel.get(); }
    juce::Label* getOutputChannelLabel() const { return outputChanLabel.get(); }
    ChannelSelectorListBox* getInputChannelList() const { return inputChanList.get(); }
    ChannelSelectorListBox* getOutputChannelList() const { return outputChanList.get(); }
    juce::TextButton* getConfigButton() const { return showUIButton.get(); }
    /** Present while the type finds no device. */
    NoAudioDeviceNote* getNoDeviceNote() const { return noDeviceNote.get(); }

private:
    void updateDeviceChooser(bool input);
    void showCurrentDevices();
    void updateConfigButton();
    void updateNoDeviceNote();
    void updateChannelList(bool input, juce::AudioIODevice& device);
    void updateSampleRateChooser(juce::AudioIODevice& device);
    void updateBufferSizeChooser(juce::AudioIODevice& device);
    void applySetup(const juce::AudioDeviceManager::AudioDeviceSetup& setup);

    juce::AudioIODeviceType& type;
    const AudioDeviceSetupDetails setup;

    std::unique_ptr<juce::ComboBox> outputDeviceDropDown, inputDeviceDropDown, sampleRateDropDown,
        bufferSizeDropDown;
    std::unique_ptr<juce::Label> outputDeviceLabel, inputDeviceLabel, sampleRateLabel, bufferSizeLabel,
        inputChanLabel, outputChanLabel;
    std::unique_ptr<juce::TextButton> showUIButton;
    std::unique_ptr<ChannelSelectorListBox> inputChanList, outputChanList;
    std::unique_ptr<NoAudioDeviceNote> noDeviceNote;

    JUCE_DECLARE_NON_COPYABLE(AudioDeviceSettingsPanel)
};
