#pragma once

#include "standalone/AudioDeviceSettingsPanel.h"
#include "standalone/MidiInputSelectorComponentListBox.h"
#include "ui/toolkit/TNComponent.h"

#include <memory>
#include <vector>

struct SectionLayout;

// The program's audio device selector over the framework's device manager: device type, devices,
// channels, sample rate, buffer size and, when asked for, the MIDI inputs, with warning icons for
// settings that are bad for real-time recognition. Every choice is applied at once. The section that
// holds the selector lays its controls out (layoutInSection); the selector and its panel cover that
// section from its origin, so their coordinates are the section's.
//
// Threading: message thread only; the manager's change messages arrive there.
class QVAudioDeviceSelectorComponent : public TNComponent,
                                       public juce::ComboBox::Listener,
                                       public juce::ChangeListener
{
public:
    static constexpr int minInputChannels = 1, maxInputChannels = 2;
    static constexpr int minOutputChannels = 0, maxOutputChannels = 2;

    QVAudioDeviceSelectorComponent(ResourceArchive* resources, juce::AudioDeviceManager& manager,
                                   bool showMidiInputs);
    ~QVAudioDeviceSelectorComponent() override;

    void updateAllControls();
    /** Places every control in the section's rows; icons are iconSize square. */
    void layoutInSection(SectionLayout& layout, int iconSize, juce::Colour labelColour,
                         juce::Colour listTextColour);
    /** Appends the selector's help pages (6 to 10, as far as their controls exist) and points them at
        their controls. */
    void collectHelpPages(std::vector<int>& pages);
    /** The help overlay over the selector's pages, with this title. */
    void showHelp(const juce::String& title);

    /** The holder lays everything out. */
    void resized() override;
    void childBoundsChanged(juce::Component* child) override;
    void comboBoxChanged(juce::ComboBox* box) override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override;

    /** The tooltip of the device-type chooser: its advice names a Windows driver type, so it is
        given only where such drivers exist. */
    static juce::String getDeviceTypeTooltip();

    juce::AudioDeviceManager& getDeviceManager() const { return deviceManager; }
    AudioDeviceSettingsPanel* getSettingsPanel() const { return settingsPanel.get(); }
    juce::ComboBox* getDeviceTypeChooser() const { return deviceTypeDropDown.get(); }
    juce::Label* getDeviceTypeLabel() const { return deviceTypeDropDownLabel.get(); }
    juce::ImageComponent* getDeviceTypeWarning() const { return deviceTypeWarning.get(); }
    juce::ImageComponent* getSampleRateWarning() const { return sampleRateWarning.get(); }
    juce::ImageComponent* getBufferSizeWarning() const { return bufferSizeWarning.get(); }
    MidiInputSelectorComponentListBox* getMidiInputList() const { return midiInputsList.get(); }
    juce::Label* getMidiInputLabel() const { return midiInputsLabel.get(); }

private:
    AudioDeviceSetupDetails setupDetails() const;

    juce::AudioDeviceManager& deviceManager;
    std::unique_ptr<MidiInputSelectorComponentListBox> midiInputsList;
    std::unique_ptr<juce::Label> midiInputsLabel;
    std::unique_ptr<juce::ComboBox> deviceTypeDropDown;
    std::unique_ptr<juce::Label> deviceTypeDropDownLabel;
    std::unique_ptr<juce::ImageComponent> deviceTypeWarning, sampleRateWarning, bufferSizeWarning;
    std::unique_ptr<AudioDeviceSettingsPanel> settingsPanel;
    juce::String settingsPanelType;

    JUCE_DECLARE_NON_COPYABLE(QVAudioDeviceSelectorComponent)
};
