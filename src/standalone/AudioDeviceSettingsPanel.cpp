/*
 * Presents the controls for one audio device type and keeps them in step with the device manager.
 * The constructor and each change message from the manager rebuild them through updateAllControls.
 * That call creates each control the first time it is needed, drops those the open device no
 * longer warrants and refreshes the rest without sending notifications. Choices in the combo boxes
 * go back to the manager as a new AudioDeviceSetup through applySetup, and a set-up the manager
 * refuses is reported in a dialog. The panel's height follows its lowest child, and resized hands
 * the placing of controls to the parent.
 */
#include "standalone/AudioDeviceSettingsPanel.h"

#include "recognition/SupportedSampleRates.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/main/MainComponent.h"
#include "ui/toolkit/LayoutIntent.h"

namespace
{
// Only devices whose driver has a control panel of its own show the button; none does on Linux.
const char* const configTooltip = "Opens the device's own control panel";

// Gives the lowest bottom edge among the children, or 0 when there are none; updateAllControls
// sizes the panel to it.
int lowestBottomOfChildren(const juce::Component& component)
{
    int bottom = 0;
    for (auto* child : component.getChildren())
        bottom = juce::jmax(bottom, child->getBottom());
    return bottom;
}
} // namespace

AudioDeviceSettingsPanel::AudioDeviceSettingsPanel(ResourceArchive* resources,
                                                   juce::AudioIODeviceType& deviceType,
                                                   const AudioDeviceSetupDetails& details)
    : TNComponent(resources), type(deviceType), setup(details)
{
    // Its controls take their rows among the selector's: it covers the selector only to carry them.
    LayoutIntent::setLayer(*this);
    // The type's device lists are scanned here, before getDeviceNames is asked for anything.
    type.scanForDevices();
    // Registered here and removed in the destructor, so the manager must outlive the panel.
    setup.manager->addChangeListener(this);
    updateAllControls();
}

AudioDeviceSettingsPanel::~AudioDeviceSettingsPanel()
{
    setup.manager->removeChangeListener(this);
}

void AudioDeviceSettingsPanel::updateAllControls()
{
    // A type whose devices are not split into inputs and outputs gets one chooser, the output one,
    // labelled "Device".
    if (setup.maxNumOutputChannels > 0 || !type.hasSeparateInputsAndOutputs())
        updateDeviceChooser(false);
    if (setup.maxNumInputChannels > 0 && type.hasSeparateInputsAndOutputs())
        updateDeviceChooser(true);
    updateNoDeviceNote();
    updateConfigButton();

    // Without an open device, the rate and buffer choosers go and the device choosers show the
    // none item, id -1.
    if (auto* device = setup.manager->getCurrentAudioDevice())
    {
        updateChannelList(false, *device);
        updateChannelList(true, *device);
        updateSampleRateChooser(*device);
        updateBufferSizeChooser(*device);
    }
    else
    {
        sampleRateLabel.reset();
        sampleRateDropDown.reset();
        bufferSizeLabel.reset();
        bufferSizeDropDown.reset();
        for (auto* chooser : {outputDeviceDropDown.get(), inputDeviceDropDown.get()})
            if (chooser != nullptr)
                chooser->setSelectedId(-1, juce::dontSendNotification);
        // The channel lists stay, but no longer show the channels of the device that was closed.
        for (auto* list : {inputChanList.get(), outputChanList.get()})
            if (list != nullptr)
                list->refresh();
    }

    // resized first lets the parent place any new controls; only then do the children's bottoms
    // give the panel's height, 4 px below the lowest.
    resized();
    setSize(getWidth(), lowestBottomOfChildren(*this) + 4);
}

void AudioDeviceSettingsPanel::updateDeviceChooser(bool input)
{
    auto& chooser = input ? inputDeviceDropDown : outputDeviceDropDown;
    auto& label = input ? inputDeviceLabel : outputDeviceLabel;
    if (chooser == nullptr)
    {
        chooser.reset(addComboBox(*this, this,
                                  input ? "Select the device of your guitar interface"
                                        : "Select the device that your speakers are connected to"));
        label.reset(addLabel(input                                ? "Input Device"
                             : type.hasSeparateInputsAndOutputs() ? "Output Device"
                                                                  : "Device"));
    }

    chooser->clear(juce::dontSendNotification);
    // Device n of the list gets id n + 1, because ids start at 1 and -1 is kept for the none item.
    chooser->addItemList(type.getDeviceNames(input), 1);
    chooser->addItem(makeNoneItemText(), -1);
    // getIndexOfDevice answers -1 when the open device is not in the list or none is open, so the
    // id becomes 0 and no item is selected.
    chooser->setSelectedId(type.getIndexOfDevice(setup.manager->getCurrentAudioDevice(), input) + 1,
                           juce::dontSendNotification);
}

void AudioDeviceSettingsPanel::updateNoDeviceNote()
{
    // The note appears only when the type lists neither an output nor an input device.
    const bool noneFound = type.getDeviceNames(false).isEmpty() && type.getDeviceNames(true).isEmpty();
    if (!noneFound)
        noDeviceNote.reset();
    else if (noDeviceNote == nullptr)
    {
        noDeviceNote = std::make_unique<NoAudioDeviceNote>(type.getTypeName());
        addAndMakeVisible(*noDeviceNote);
    }
}

void AudioDeviceSettingsPanel::showCurrentDevices()
{
    auto* device = setup.manager->getCurrentAudioDevice();
    for (const bool input : {false, true})
        if (auto* chooser = (input ? inputDeviceDropDown : outputDeviceDropDown).get())
            chooser->setSelectedId(device != nullptr ? type.getIndexOfDevice(device, input) + 1 : -1,
                                   juce::dontSendNotification);
}

void AudioDeviceSettingsPanel::updateConfigButton()
{
    // Made anew each time, because the open device can change between one with a control panel and
    // one without.
    showUIButton.reset();
    auto* device = setup.manager->getCurrentAudioDevice();
    if (device != nullptr && device->hasControlPanel())
        showUIButton.reset(addTextButton(this, "Config", configTooltip));
}

void AudioDeviceSettingsPanel::updateChannelList(bool input, juce::AudioIODevice& device)
{
    auto& list = input ? inputChanList : outputChanList;
    auto& label = input ? inputChanLabel : outputChanLabel;
    const int minimum = input ? setup.minNumInputChannels : setup.minNumOutputChannels;
    const int maximum = input ? setup.maxNumInputChannels : setup.maxNumOutputChannels;
    const int available = (input ? device.getInputChannelNames() : device.getOutputChannelNames()).size();

    // A list shows only when the set-up allows channels on that side and the device has more
    // channels than the minimum. Example: a one-channel input with a minimum of 1 gives 1 < 1,
    // false, so there is no list and nothing to choose.
    if (maximum > 0 && minimum < available)
    {
        if (list == nullptr)
        {
            list = std::make_unique<ChannelSelectorListBox>(
                setup, input ? ChannelSelectorListBox::Side::input : ChannelSelectorListBox::Side::output,
                "no channels");
            addAndMakeVisible(list.get());
            label.reset(addLabel(input ? "Input Channels" : "Output Channels"));
        }
        list->refresh();
    }
    else
    {
        label.reset();
        list.reset();
    }
}

void AudioDeviceSettingsPanel::updateSampleRateChooser(juce::AudioIODevice& device)
{
    if (sampleRateDropDown == nullptr)
    {
        sampleRateDropDown.reset(addComboBox(
            *this, this,
            "Select a sample rate of 44100 Hz or 48000 Hz if possible. At a rate marked \"unsupported\" "
            "no notes are recognised."));
        sampleRateLabel.reset(addLabel("Sample rate"));
    }
    sampleRateDropDown->clear(juce::dontSendNotification);
    // Each item's id is its rate rounded to a whole number, so 44100.0 becomes id 44100, and
    // comboBoxChanged reads the rate straight from the id.
    for (const auto rate : device.getAvailableSampleRates())
    {
        const int rounded = juce::roundToInt(rate);
        sampleRateDropDown->addItem(juce::String(rounded) + " Hz" +
                                        (isSupportedSampleRate(rounded) ? "" : " (unsupported)"),
                                    rounded);
    }
    // If the current rate is not among those listed, nothing is selected.
    sampleRateDropDown->setSelectedId(juce::roundToInt(device.getCurrentSampleRate()),
                                      juce::dontSendNotification);
}

juce::Array<int> AudioDeviceSettingsPanel::listedBufferSizes(const juce::Array<int>& sizes, double sampleRate)
{
    // Example at 48000 Hz: sizes 64, 128, 256, 512 and 1024 last 1.3, 2.7, 5.3, 10.7 and 21.3 ms,
    // so 128, 256 and 512 are listed. When no size falls within 2.6 to 12 ms, every size is
    // listed.
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    juce::Array<int> suitable;
    for (const int size : sizes)
    {
        const double ms = size * 1000.0 / rate;
        if (ms >= 2.6 && ms <= 12.0)
            suitable.add(size);
    }
    return suitable.isEmpty() ? sizes : suitable;
}

juce::String AudioDeviceSettingsPanel::bufferSizeText(int size, double sampleRate)
{
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    // Example: 256 at 44100 Hz gives "256 samples (5.8 ms)"; a rate of 0 is taken as 48000.
    return juce::String(size) + " samples (" + juce::String(size * 1000.0 / rate, 1) + " ms)";
}

void AudioDeviceSettingsPanel::updateBufferSizeChooser(juce::AudioIODevice& device)
{
    if (bufferSizeDropDown == nullptr)
    {
        bufferSizeDropDown.reset(addComboBox(
            *this, this, "At 44.1 kHz, select 128 if your computer can handle it. Otherwise 256."));
        bufferSizeLabel.reset(addLabel("Buffer size"));
    }
    bufferSizeDropDown->clear(juce::dontSendNotification);
    const double rate = device.getCurrentSampleRate();
    for (const int size : listedBufferSizes(device.getAvailableBufferSizes(), rate))
        bufferSizeDropDown->addItem(bufferSizeText(size, rate), size);
    // A current size that the filter dropped leaves nothing selected.
    bufferSizeDropDown->setSelectedId(device.getCurrentBufferSizeSamples(), juce::dontSendNotification);
}

void AudioDeviceSettingsPanel::resized()
{
    // Shows the choosers and the config button wherever they exist, then asks the parent section,
    // which holds the layout, to place every control.
    for (juce::Component* shown :
         {(juce::Component*)sampleRateDropDown.get(), (juce::Component*)bufferSizeDropDown.get(),
          (juce::Component*)showUIButton.get()})
        if (shown != nullptr)
            shown->setVisible(true);
    if (auto* parent = getParentComponent())
        parent->resized();
}

void AudioDeviceSettingsPanel::changeListenerCallback(juce::ChangeBroadcaster*)
{
    updateAllControls();
}

void AudioDeviceSettingsPanel::applySetup(const juce::AudioDeviceManager::AudioDeviceSetup& config)
{
    // setAudioDeviceSetup answers an empty string on success and an error text otherwise; true
    // marks the set-up as the chosen one.
    const auto error = setup.manager->setAudioDeviceSetup(config, true);
    if (error.isNotEmpty())
        showMessageDialog("Error when trying to open audio device!", error, this);
}

void AudioDeviceSettingsPanel::comboBoxChanged(juce::ComboBox* box)
{
    auto config = setup.manager->getAudioDeviceSetup();

    if (box == outputDeviceDropDown.get() || box == inputDeviceDropDown.get())
    {
        // A chooser that is not shown keeps the set-up's current name; the none item, id -1, gives
        // an empty name, which leaves that side without a device.
        auto chosenName = [](juce::ComboBox* chooser, const juce::String& otherwise)
        {
            if (chooser == nullptr)
                return otherwise;
            return chooser->getSelectedId() < 0 ? juce::String() : chooser->getText();
        };
        config.outputDeviceName = chosenName(outputDeviceDropDown.get(), config.outputDeviceName);
        // Types without separate inputs and outputs use the output name for both sides.
        config.inputDeviceName = type.hasSeparateInputsAndOutputs()
                                     ? chosenName(inputDeviceDropDown.get(), config.inputDeviceName)
                                     : config.outputDeviceName;
        // The side whose device changed goes back to its default channels.
        if (box == outputDeviceDropDown.get())
            config.useDefaultOutputChannels = true;
        else
            config.useDefaultInputChannels = true;

        applySetup(config);
        // Puts the choosers back on the devices that actually opened, so a choice the manager
        // refused does not stay shown.
        showCurrentDevices();
        updateConfigButton();
        resized();
    }
    else if (box == sampleRateDropDown.get() && box->getSelectedId() > 0)
    {
        config.sampleRate = box->getSelectedId();
        applySetup(config);
    }
    else if (box == bufferSizeDropDown.get() && box->getSelectedId() > 0)
    {
        config.bufferSize = box->getSelectedId();
        applySetup(config);
    }
}

void AudioDeviceSettingsPanel::buttonClicked(juce::Button* button)
{
    auto* device = setup.manager->getCurrentAudioDevice();
    if (button != showUIButton.get() || device == nullptr)
        return;

    // The driver's panel runs modally; nothing of the program may be used meanwhile.
    juce::Component blocker;
    // The opaque desktop component holds the modal state, so the program's other windows take no
    // input until it is destroyed when the function returns.
    blocker.setOpaque(true);
    blocker.addToDesktop(0);
    blocker.enterModalState();
    // When showControlPanel answers true, the device is closed and reopened with its last set-up
    // so that the driver's new settings take effect, and the program's window is brought back to
    // the front.
    if (device->showControlPanel())
    {
        setup.manager->closeAudioDevice();
        setup.manager->restartLastAudioDevice();
        if (auto* top = getTopLevelComponent())
            top->toFront(true);
    }
}
