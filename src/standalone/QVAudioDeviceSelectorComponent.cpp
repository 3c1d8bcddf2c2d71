/*
 * Builds the audio device selector's controls and keeps them in step with the device manager: the
 * constructor creates the type chooser, warning icons and MIDI list, then updateAllControls
 * refreshes them, rebuilding the settings panel whenever the current type changes. Choices in the
 * type chooser and change messages from the manager both end in updateAllControls. The selector
 * never lays itself out: resized and child size changes ask the parent, which calls
 * layoutInSection to place every control in the section's two columns. collectHelpPages and
 * showHelp point the help overlay at those same controls, so pages 7 to 9 appear only once a panel
 * exists.
 */
#include "standalone/QVAudioDeviceSelectorComponent.h"

#include "app/resources/ResourceArchive.h"
#include "core/ProductInfo.h"
#include "recognition/SupportedSampleRates.h"
#include "ui/dialogs/SectionLayout.h"
#include "ui/help/HelpOverlay.h"
#include "ui/help/HelpTargets.h"
#include "ui/toolkit/LayoutIntent.h"

namespace
{
// Shared by the constructor and updateAllControls, which puts this text back whenever the rate is
// not an unsupported one.
juce::String highRateTooltip()
{
    return "You are running at a high samplerate. This will cause CPU overheads and has no impact on "
           "quality as far as " +
           getProductName() + " is concerned.";
}
} // namespace

QVAudioDeviceSelectorComponent::QVAudioDeviceSelectorComponent(ResourceArchive* archive,
                                                               juce::AudioDeviceManager& manager,
                                                               bool showMidiInputs)
    : TNComponent(archive), deviceManager(manager)
{
    // It covers its holder only to carry the rows that the holder lays out.
    LayoutIntent::setLayer(*this);
    // Without an archive the icons get an empty image but still exist, so their visibility logic
    // keeps working.
    const auto warningImage = resources != nullptr ? resources->loadImage("Warning") : juce::Image();
    const auto& types = deviceManager.getAvailableDeviceTypes();
    // With a single type there is nothing to choose, so the chooser, its label and its warning
    // stay null, and every later use checks for that.
    if (types.size() > 1)
    {
        deviceTypeDropDownLabel.reset(addLabel("Device type"));
        deviceTypeDropDown.reset(addComboBox(*this, nullptr, getDeviceTypeTooltip()));
        // Item ids start at 1 because a combo box treats id 0 as no selection; the id minus one
        // gives back the type's index, which comboBoxChanged and updateAllControls rely on.
        for (int i = 0; i < types.size(); ++i)
            deviceTypeDropDown->addItem(types.getUnchecked(i)->getTypeName(), i + 1);
        deviceTypeWarning.reset(addImage(warningImage, "This audio device type is not suited for real time "
                                                       "audio and this will cause latency problems."));
        deviceTypeDropDown->addListener(this);
    }

    sampleRateWarning.reset(addImage(warningImage, highRateTooltip()));
    bufferSizeWarning.reset(addImage(warningImage, "This buffer size is too high and will cause latency."));

    if (showMidiInputs)
    {
        midiInputsList =
            std::make_unique<MidiInputSelectorComponentListBox>(deviceManager, "(No MIDI inputs available)");
        addAndMakeVisible(midiInputsList.get());
        midiInputsLabel.reset(addLabel("MIDI inputs"));
    }

    // Registered before the first update so later device changes reach updateAllControls; the
    // destructor removes it, since the manager is only referenced and outlives nothing here.
    deviceManager.addChangeListener(this);
    // Fills every control and builds the first settings panel for the current type.
    updateAllControls();
}

QVAudioDeviceSelectorComponent::~QVAudioDeviceSelectorComponent()
{
    deviceManager.removeChangeListener(this);
}

juce::String QVAudioDeviceSelectorComponent::getDeviceTypeTooltip()
{
#if JUCE_WINDOWS
    return "Use ASIO drivers. Other types of drivers are not suited for real-time audio processing and will "
           "have too much latency.";
#else
    return "Select ALSA to use your audio device directly, or JACK to share it with other programs.";
#endif
}

AudioDeviceSetupDetails QVAudioDeviceSelectorComponent::setupDetails() const
{
    AudioDeviceSetupDetails details;
    details.manager = &deviceManager;
    details.minNumInputChannels = minInputChannels;
    details.maxNumInputChannels = maxInputChannels;
    details.minNumOutputChannels = minOutputChannels;
    details.maxNumOutputChannels = maxOutputChannels;
    return details;
}

void QVAudioDeviceSelectorComponent::updateAllControls()
{
    auto typeName = deviceManager.getCurrentAudioDeviceType();
    if (deviceTypeWarning != nullptr)
        deviceTypeWarning->setVisible(typeName == "Windows Audio" || typeName == "DirectSound");
    // A manager that could open no device at all has no current type yet; it offers its first type
    // then, and so does the selector, so that a device can still be chosen.
    if (typeName.isEmpty())
        if (auto* fallback = deviceManager.getCurrentDeviceTypeObject())
            typeName = fallback->getTypeName();

    const auto config = deviceManager.getAudioDeviceSetup();
    const bool open = deviceManager.getCurrentAudioDevice() != nullptr;
    // A rate the recogniser does not work at is told in the warning's tooltip, with the ones it works at.
    const bool unsupported = open && config.sampleRate > 0.0 && !isSupportedSampleRate(config.sampleRate);
    // The warning shows for an unsupported rate or any rate outside 44000 to 48100: 96000 shows
    // it, 44100 and 48000 do not, and nothing shows while no device is open.
    sampleRateWarning->setVisible(unsupported ||
                                  (open && (config.sampleRate < 44000.0 || config.sampleRate > 48100.0)));
    sampleRateWarning->setTooltip(unsupported ? unsupportedSampleRateText(config.sampleRate)
                                              : highRateTooltip());
    // Compares the buffer's length in seconds with 6 ms: 512 samples at 48000 Hz last about 0.0107
    // s and warn, 256 last about 0.0053 s and do not; a zero rate is excluded before the division.
    bufferSizeWarning->setVisible(open && config.sampleRate > 0.0 &&
                                  config.bufferSize / config.sampleRate > 0.006);

    // The chooser is set by text without a notification, so comboBoxChanged does not fire and
    // switch the type again.
    if (deviceTypeDropDown != nullptr)
        deviceTypeDropDown->setText(typeName, juce::dontSendNotification);

    // The panel is rebuilt only when it is missing or the type name differs from the one it was
    // built for.
    if (settingsPanel == nullptr || settingsPanelType != typeName)
    {
        settingsPanelType = typeName;
        settingsPanel.reset();
        // The type's index comes from the chooser's selection; without a chooser the single type
        // at index 0 is used. An index out of range, such as -1 when the text matched no item,
        // gives null from the array, and no panel is built.
        const int position = deviceTypeDropDown != nullptr ? deviceTypeDropDown->getSelectedId() - 1 : 0;
        if (auto* type = deviceManager.getAvailableDeviceTypes()[position])
        {
            settingsPanel = std::make_unique<AudioDeviceSettingsPanel>(resources, *type, setupDetails());
            addAndMakeVisible(settingsPanel.get());
            // The panel spans the selector's width from its origin at its own height, then lays
            // out its own controls.
            settingsPanel->setBounds(0, 0, getWidth(), settingsPanel->getHeight());
            settingsPanel->resized();
        }
        // The new panel is added last and so lies above the selector's own controls; bringing each
        // of them back to the front keeps them visible and clickable over it.
        for (juce::Component* front :
             {(juce::Component*)deviceTypeDropDown.get(), (juce::Component*)deviceTypeWarning.get(),
              (juce::Component*)sampleRateWarning.get(), (juce::Component*)bufferSizeWarning.get(),
              (juce::Component*)midiInputsList.get(), (juce::Component*)midiInputsLabel.get(),
              (juce::Component*)deviceTypeDropDownLabel.get()})
            if (front != nullptr)
                front->toFront(false);
    }

    // Refreshed on every update so that its rows follow the manager's current MIDI inputs.
    if (midiInputsList != nullptr)
    {
        midiInputsList->updateContent();
        midiInputsList->repaint();
    }
    // Asks the holder to lay everything out again, since the panel and the icons' visibility may
    // have changed.
    resized();
}

void QVAudioDeviceSelectorComponent::comboBoxChanged(juce::ComboBox* box)
{
    // Any box other than the type chooser is ignored.
    if (box != deviceTypeDropDown.get())
        return;
    // The selected id minus one is the type's index; the panel is dropped first so that
    // updateAllControls, finding none, always builds a fresh one for the chosen type.
    if (auto* type = deviceManager.getAvailableDeviceTypes()[box->getSelectedId() - 1])
    {
        settingsPanel.reset();
        deviceManager.setCurrentAudioDeviceType(type->getTypeName(), true);
        updateAllControls();
    }
}

// Every change message from the manager refreshes all controls.
void QVAudioDeviceSelectorComponent::changeListenerCallback(juce::ChangeBroadcaster*)
{
    updateAllControls();
}

// The parent calls layoutInSection, the only place where the selector's children are positioned.
void QVAudioDeviceSelectorComponent::resized()
{
    if (auto* parent = getParentComponent())
        parent->resized();
}

void QVAudioDeviceSelectorComponent::childBoundsChanged(juce::Component* child)
{
    // A panel that changes its own bounds makes the holder lay the section out again.
    if (child != nullptr && child == settingsPanel.get())
        resized();
}

void QVAudioDeviceSelectorComponent::layoutInSection(SectionLayout& layout, int iconSize,
                                                     juce::Colour labelColour, juce::Colour listTextColour)
{
    // Two column cursors that advance down the section as rows are placed in them.
    auto& labels = layout.labelColumn;
    auto& controls = layout.valueColumn;
    // Two list rows: the lists scroll beyond them, and the advanced page's first row fits the window.
    const int listHeight = 2 * layout.rowHeight;

    // One row: the label in the label column, its icon at the column's right end, its control beside.
    // A label with an icon ends before it.
    auto row = [&](juce::Label* label, juce::Component* control, juce::Component* icon, int height)
    {
        if (label != nullptr)
            label->setColour(juce::Label::textColourId, labelColour);
        // The icon's square ends at the label column's right edge and the label ends a margin
        // before it: labelWidth 120, iconSize 16 and margin 4 put the icon at 104 and end a label
        // starting at 10 at 100.
        const int iconX = layout.labelWidth - iconSize;
        labels.place(label, labels.x, icon != nullptr ? iconX - layout.margin - labels.x : labels.width,
                     layout.rowHeight);
        // The icon sits at the top of the row the label was just placed in.
        if (icon != nullptr)
            icon->setBounds(iconX, labels.lastY, iconSize, iconSize);
        controls.place(control, controls.x, controls.width, height, &labels);
        // The next row starts below whichever column went further, so a list two rows high pushes
        // the next label down with it.
        labels.y = juce::jmax(labels.y, controls.y);
    };

    auto* panel = settingsPanel.get();
    auto* config = panel != nullptr ? panel->getConfigButton() : nullptr;
    // The config button takes 60 percent of half the control column: a width of 300 gives 90; the
    // halving is integer division, so 301 gives 90 too.
    const int configWidth = juce::roundToInt(0.6 * (controls.width / 2));

    // The type row exists only when the chooser does, that is, with more than one device type.
    if (deviceTypeDropDown != nullptr)
        row(deviceTypeDropDownLabel.get(), deviceTypeDropDown.get(), deviceTypeWarning.get(),
            layout.rowHeight);

    auto* inputChooser = panel != nullptr ? panel->getInputDeviceChooser() : nullptr;
    row(panel != nullptr ? panel->getInputDeviceLabel() : nullptr, inputChooser, nullptr, layout.rowHeight);
    if (config != nullptr && inputChooser != nullptr)
    {
        // The config button sits at the right end of the label column on the input device's row,
        // and the input label is shortened to end a margin before it.
        config->setBounds(labels.x + labels.width - configWidth, labels.lastY, configWidth, layout.rowHeight);
        if (auto* inputLabel = panel->getInputDeviceLabel())
            inputLabel->setSize(config->getX() - layout.margin - inputLabel->getX(), inputLabel->getHeight());
    }

    row(panel != nullptr ? panel->getOutputDeviceLabel() : nullptr,
        panel != nullptr ? panel->getOutputDeviceChooser() : nullptr, nullptr, layout.rowHeight);
    // Without an input chooser the config button gets a row of its own in the control column under
    // the output row, and the label cursor follows it.
    if (config != nullptr && inputChooser == nullptr)
    {
        controls.place(config, controls.x, configWidth, layout.rowHeight, &labels);
        labels.y = controls.y;
    }

    // Below the empty device lists, across both columns. Without a device the rows of its channels, rate
    // and size stand empty: the note takes their room, so that the section, and the page, keep their
    // height; the rows that remain start below it.
    auto* note = panel != nullptr ? panel->getNoDeviceNote() : nullptr;
    if (note != nullptr)
    {
        // The note spans from the label column's left to the control column's right edge: labels.x
        // 10, controls.x 120 and controls.width 300 give 410.
        const int width = controls.x + controls.width - labels.x;
        const int top = labels.y;
        note->setTextColour(labelColour);
        labels.place(note, labels.x, width, note->heightFor(width));
        // The control column continues below the note as well.
        controls.y = labels.y;
        // With neither channel list, both cursors return to the note's top, so the rows that
        // follow are measured from there; after the buffer size row everything is moved below the
        // note again.
        if (panel->getInputChannelList() == nullptr && panel->getOutputChannelList() == nullptr)
            labels.y = controls.y = top;
    }

    for (auto* list : {panel != nullptr ? panel->getInputChannelList() : nullptr,
                       panel != nullptr ? panel->getOutputChannelList() : nullptr})
        if (list != nullptr)
        {
            // Lists get the section's row height and text colour before they are placed, so their
            // rows match the other rows.
            list->setRowHeight(layout.rowHeight);
            list->setTextColour(listTextColour);
        }
    row(panel != nullptr ? panel->getInputChannelLabel() : nullptr,
        panel != nullptr ? panel->getInputChannelList() : nullptr, nullptr, listHeight);
    row(panel != nullptr ? panel->getOutputChannelLabel() : nullptr,
        panel != nullptr ? panel->getOutputChannelList() : nullptr, nullptr, listHeight);

    row(panel != nullptr ? panel->getSampleRateLabel() : nullptr,
        panel != nullptr ? panel->getSampleRateChooser() : nullptr, sampleRateWarning.get(),
        layout.rowHeight);
    row(panel != nullptr ? panel->getBufferSizeLabel() : nullptr,
        panel != nullptr ? panel->getBufferSizeChooser() : nullptr, bufferSizeWarning.get(),
        layout.rowHeight);

    // Whatever rows were placed, what follows starts at least a spacing below the note.
    if (note != nullptr)
        labels.y = controls.y = juce::jmax(labels.y, controls.y, note->getBottom() + layout.spacing);

    if (midiInputsList != nullptr)
    {
        midiInputsList->setRowHeight(layout.rowHeight);
        midiInputsList->setTextColour(listTextColour);
        // The MIDI row comes last, two list rows high like the channel lists.
        row(midiInputsLabel.get(), midiInputsList.get(), nullptr, listHeight);
    }
}

void QVAudioDeviceSelectorComponent::collectHelpPages(std::vector<int>& pages)
{
    auto* panel = settingsPanel.get();
    auto* inputLabel = panel != nullptr ? panel->getInputDeviceLabel() : nullptr;
    auto* outputChooser = panel != nullptr ? panel->getOutputDeviceChooser() : nullptr;
    auto* inputChooser = panel != nullptr ? panel->getInputDeviceChooser() : nullptr;

    // Page 6 is always added and covers the type and device rows, from the first of their controls
    // that exists to the last one.
    pages.push_back(6);
    juce::Component* first = deviceTypeDropDownLabel != nullptr
                                 ? (juce::Component*)deviceTypeDropDownLabel.get()
                                 : (juce::Component*)inputLabel;
    juce::Component* last = outputChooser != nullptr  ? (juce::Component*)outputChooser
                            : inputChooser != nullptr ? (juce::Component*)inputChooser
                                                      : (juce::Component*)deviceTypeDropDown.get();
    // With neither the type label nor an input label, the page covers its last control alone.
    registerHelpTarget(6, first != nullptr ? first : last, last);

    if (panel == nullptr)
        return;

    // The channel page runs from the label of the first existing list to the last existing list,
    // and is added only when at least one list exists.
    juce::Component* firstListLabel = panel->getInputChannelList() != nullptr
                                          ? (juce::Component*)panel->getInputChannelLabel()
                                          : (juce::Component*)panel->getOutputChannelLabel();
    juce::Component* lastList = panel->getOutputChannelList() != nullptr
                                    ? (juce::Component*)panel->getOutputChannelList()
                                    : (juce::Component*)panel->getInputChannelList();
    if (lastList != nullptr)
    {
        pages.push_back(7);
        registerHelpTarget(7, firstListLabel, lastList);
    }
    if (panel->getSampleRateChooser() != nullptr)
    {
        pages.push_back(8);
        registerHelpTarget(8, panel->getSampleRateLabel(), panel->getSampleRateChooser());
    }
    if (panel->getBufferSizeChooser() != nullptr)
    {
        pages.push_back(9);
        registerHelpTarget(9, panel->getBufferSizeLabel(), panel->getBufferSizeChooser());
    }
    // The MIDI page is added only while its list is shown.
    if (midiInputsList != nullptr && midiInputsList->isVisible())
    {
        pages.push_back(10);
        registerHelpTarget(10, midiInputsLabel.get(), midiInputsList.get());
    }
}

void QVAudioDeviceSelectorComponent::showHelp(const juce::String& title)
{
    std::vector<int> pages;
    // Pages are gathered, and their targets registered, anew on each call, so they match the
    // current panel.
    collectHelpPages(pages);
    if (!pages.empty())
        openHelpOverlay(resources, this, title, pages);
}
