/*
 * Builds the essential page as five titled sections (audio device or plug-in status, instrument
 * settings, visualisation, output, mixer) plus a strip of note buttons. The controls write to the
 * controller in buttonClicked and sliderValueChanged; refreshFromSettings and controlChangedByMidi
 * write values back to the controls without notification, so showing a value never sets it again.
 * A 33 ms timer refreshes the MIDI route list in the standalone, or the host's audio status and
 * its warning icons in the plug-in. resized lays the sections out in two columns and registers the
 * help targets again each time. The constructor registers with main and the controller, and the
 * destructor undoes this before the members go.
 */
#include "ui/main/SimpleControlComponent.h"

#include "app/midiout/OutputRouteManager.h"
#include "app/midiout/PluginMidiMode.h"
#include "app/resources/ResourceArchive.h"
#include "core/ProductInfo.h"
#include "hosting/VSTHost.h"
#include "recognition/RecognitionPresetManager.h"
#include "recognition/SupportedSampleRates.h"
#include "ui/main/AudioProcessorEditorMode2.h"
#include "ui/main/DeviceSections.h"
#include "ui/main/MainComponent.h"
#include "ui/main/PanelServices.h"
#include "ui/main/SimpleSection.h"
#include "ui/sections/MIDIOutputListManager.h"
#include "ui/sections/PluginListManager.h"
#include "ui/sections/SensitivitySlider.h"
#include "ui/toolkit/CurrentLayout.h"
#include "ui/toolkit/TNFonts.h"
#include "ui/toolkit/TNLabel.h"
#include "ui/toolkit/TNList.h"
#include "ui/toolkit/TNLookAndFeel.h"
#include "ui/toolkit/TNSlider.h"
#include "ui/vis/PolyTuneVisualization.h"
#include "ui/vis/TNNotesComponent.h"
#include "ui/vis/WaveformVisualization.h"

#include <cmath>

namespace
{
// Used for every section label and passed to the device selector's layout, so all section labels
// share one grey.
const juce::Colour sectionLabelColour(0xffb0b0b0);
// The rate warning's tooltip while the rate is supported; timerCallback swaps in the
// unsupported-rate text when it is not.
const char* const rateAdvice =
    "Use a sample rate of 44.1 kHz or 48 kHz if possible. 88.2, 96 and 192 kHz work "
    "too, at a higher CPU load; at any other rate no notes are recognised.";
} // namespace

// c must be non-null: routes is read through it in the initialiser list, and the body dereferences
// it throughout.
SimpleControlComponent::SimpleControlComponent(MainComponent* m, TonverraInterface* c)
    : TNComponent(PanelServices::archiveOf(c)), main(m), controller(c), routes(c->getOutputRouteManager())
{
    // Without a resource archive every warning icon gets an empty image.
    const auto warning = resources != nullptr ? resources->loadImage("Warning") : juce::Image();
    // Each label is created by the section and then reset into a member unique_ptr, so the page
    // owns it from there on.
    auto label = [this](SimpleSection& section, const juce::String& text)
    {
        auto* made = section.addLabel(text);
        made->setFont(bebasFont(30.0f));
        made->setColour(juce::Label::textColourId, sectionLabelColour);
        return made;
    };

    // Device section
    if (!controller->isPlugin())
    {
        // addSection hands back a new section, and the member unique_ptr becomes its owner.
        deviceSection.reset(addSection("Audio Settings"));
        // No selector is added when no maker is registered or when the maker returns null; the
        // section then shows only its title.
        if (auto& make = DeviceSections::get().makeEssentialSelector)
        {
            deviceSelector = make(controller);
            if (deviceSelector != nullptr)
            {
                deviceSection->addAndMakeVisible(deviceSelector.get());
                // Sent behind the section's other children.
                deviceSelector->toBack();
            }
        }
    }
    else
    {
        deviceSection.reset(addSection("Plugin Status"));
        hostLabel.reset(label(*deviceSection, "Host / Plugin Instance"));
        hostValue.reset(label(*deviceSection, getHostName() + " / " + controller->getInstanceName()));
        audioLabel.reset(label(*deviceSection, "Audio System"));
        // Replaced by timerCallback on the first tick whose block size, rate or input count
        // differs from the last values shown.
        audioValue.reset(label(*deviceSection, "<Not defined>"));
        rateWarning.reset(deviceSection->addImage(warning, rateAdvice));
        bufferWarning.reset(deviceSection->addImage(
            warning,
            "This buffer size is too high and will cause latency. Select 128 if your computer can handle "
            "it. Otherwise 256."));
        // Both icons start hidden; timerCallback decides on each tick which, if either, shows.
        rateWarning->setVisible(false);
        bufferWarning->setVisible(false);
    }

    // Instrument settings
    const int kind = getProductKind();
    instrumentSection.reset(
        addSection(kind == 20 || kind == 100 ? "Bass Guitar Settings" : "Guitar Settings"));
    auto& settings = *instrumentSection;
    sensitivityLabel.reset(label(settings, "Sensitivity"));
    // Shown without notification: opening the page must not set the value again, rounded to the slider's
    // steps (the same for every value the page only shows).
    sensitivitySlider = std::make_unique<SensitivitySlider>(
        controller, false, this, 0.0f, false, true, -1,
        "Change this value to adjust the input sensitivity for your guitar");
    settings.addAndMakeVisible(sensitivitySlider.get());
    sensitivityWarning.reset(settings.addImage(
        warning,
        "If it works best with a high sensitivity your guitar input signal is too low. This is not optimal "
        "for tracking quality. Turn up your guitar input volume instead."));
    bendLabel.reset(label(settings, "Pitch Bend / Range"));
    // Range 1 to 12 in steps of 1; controlChangedByMidi maps 0..1 onto the same range.
    bendRangeSlider.reset(
        settings.addSlider(this, 1.0, 12.0, 1.0,
                           "Set the the pitch bend range matcing the synth you play. Only mono "
                           "bends are supported currently."));
    bendToggle.reset(settings.addToggleButton(
        this, "Off", "Toggle this to make send out pitch bends to the instrument/synth."));
    resetLabel.reset(label(settings, "Reset"));
    resetButton.reset(settings.addTextButton(
        this, "Use default setup", "Revert any changes made to recogntion setup in Advanced mode."));
    panicLabel.reset(label(settings, "Panic"));
    panicButton.reset(settings.addTextButton(this, "Turn Off All Notes", "Clear All MIDI Notes"));

    // Visualisation
    visualisationSection.reset(addSection("Output Visualisation"));
    waveform = std::make_unique<WaveformVisualization>(*controller);
    visualisationSection->addAndMakeVisible(waveform.get());
    tuner = std::make_unique<PolyTuneVisualization>(*controller);
    visualisationSection->addChildComponent(tuner.get());
    tunerButton.reset(visualisationSection->addTextButton(this, "Poly Tuner", "Trace all pitches."));
    waveButton.reset(visualisationSection->addTextButton(
        this, "Wave Form", "Show waveform with lines indicating when the notes are recognised."));
    noneButton.reset(
        visualisationSection->addTextButton(this, "None", "Disable visualisations, reduces CPU usage."));
    // Radio group 2 keeps exactly one of the three toggled, and clicking toggles a button's state.
    for (auto* b : {tunerButton.get(), waveButton.get(), noneButton.get()})
    {
        b->setRadioGroupId(2);
        b->setClickingTogglesState(true);
    }
    // "disabled" selects None, "polytune" selects the tuner, and any other value, empty included,
    // selects the waveform. The synchronous notification runs buttonClicked at once, which sets
    // the views' visibility and stores the choice back. The tuner was added hidden, so until then
    // only the waveform is on screen.
    const auto stored = controller->getProjectValue("visualisation", {});
    (stored == "disabled"   ? noneButton
     : stored == "polytune" ? tunerButton
                            : waveButton)
        ->setToggleState(true, juce::sendNotificationSync);

    outputSection.reset(addSection("Output"));
    mixerSection.reset(addSection("Mixer"));
    auto& output = *outputSection;
    auto& mixer = *mixerSection;

    instrumentLabel.reset(label(output, "Instrument"));
    // No listener is passed from the page here.
    instrumentList.reset(output.addList(nullptr,
                                        "Load any virtual instrument, synth or sampler (in VST format) to "
                                        "play with your guitar. Use 'Manage Folders' to add instruments."));
    // "Left out: " and a plug-in's name is the longest item the list shows.
    TNLookAndFeel::letSqueeze(*instrumentList->comboBox, 0.7f);
    // Created without a parent and handed to the plug-in list manager with the list and its Show
    // button.
    instrumentPrograms = std::make_unique<TNList>(resources);
    instrumentShow.reset(output.addTextButton(this, "Show", "Show configuration window"));
    instrumentGainLabel.reset(label(mixer, "Instrument Gain"));
    instrumentGain.reset(mixer.addSlider(this, 0.0, 100.0, 1.0, "Adjust instrument gain"));
    instrumentManager = std::make_unique<PluginListManager>(controller, true, instrumentShow.get(),
                                                            instrumentList.get(), instrumentPrograms.get());

    effectLabel.reset(label(output, "Amp/Effect"));
    effectList.reset(output.addList(nullptr,
                                    "Load any effect or virtual guitar amplifier (in VST format) to mix "
                                    "with the instrument. Use 'Manage Folders' to add effects."));
    TNLookAndFeel::letSqueeze(*effectList->comboBox, 0.7f);
    effectPrograms = std::make_unique<TNList>(resources);
    effectShow.reset(output.addTextButton(this, "Show", "Show configuration window"));
    effectGainLabel.reset(label(mixer, "Amp/Effect Gain"));
    effectGain.reset(mixer.addSlider(this, 0.0, 100.0, 1.0, "Adjust effect gain"));
    effectManager = std::make_unique<PluginListManager>(controller, false, effectShow.get(), effectList.get(),
                                                        effectPrograms.get());
    // Showing or hiding a Show button changes how its row is laid out, so
    // componentVisibilityChanged calls resized.
    instrumentShow->addComponentListener(this);
    effectShow->addComponentListener(this);

    midiLabel.reset(label(output, "MIDI Output"));
    if (!controller->isPlugin())
    {
        routeList.reset(output.addList(nullptr, "Select a MIDI output route"));
        // Without a route manager the list stays empty: refreshRouteList also returns early when
        // routes is null.
        if (routes != nullptr)
            routeListManager = std::make_unique<MIDIOutputListManager>(main, controller, routeList.get());
    }
    else
    {
        enableButton.reset(output.addRadioButton(this, "Enable", "Enable MIDI"));
        disableButton.reset(output.addRadioButton(this, "Disable", "Disable MIDI"));
        if (auto* mode = controller->getPluginMidiMode())
        {
            if (mode->isVirtualMidiAvailable())
            {
                virtualButton.reset(output.addRadioButton(
                    this, "V-MIDI", "Enable Virtual MIDI Output. Name: " + controller->getInstanceName()));
                virtualWarning.reset(output.addImage(
                    warning, "Virtual MIDI output might cause additional latency and dropped notes."));
            }
            // The index is the mode number: 0 Enable, 1 Disable, 2 V-MIDI. With no virtual MIDI,
            // slot 2 is null and mode 2 toggles nothing; an out-of-range mode toggles nothing
            // either. The synchronous notification runs buttonClicked, which sets the same mode
            // again.
            juce::Button* buttons[] = {enableButton.get(), disableButton.get(), virtualButton.get()};
            const int current = mode->getMode();
            if (current >= 0 && current < 3 && buttons[current] != nullptr)
                buttons[current]->setToggleState(true, juce::sendNotificationSync);
        }
    }

    velocityGainLabel.reset(label(mixer, "MIDI Velocity Gain"));
    velocityGain.reset(mixer.addSlider(this, 0.0, 100.0, 1.0, "Adjust MIDI velocity"));

    notesBackground = std::make_unique<NotesBackground>();
    addAndMakeVisible(notesBackground.get());
    notes = std::make_unique<TNNotesComponent>(*controller, 0, 48, 12, -1);
    notes->setTooltip("Clickable note buttons that indicate what notes are recognised");
    notesBackground->addAndMakeVisible(notes.get());

    // main can be null; the page then gets no editor-mode notices, and no automatic update check
    // starts.
    if (main != nullptr)
        main->addObserver(this);
    // Values are shown before the timer starts, so the first tick already compares against current
    // controls.
    refreshFromSettings();
    startTimer(33);
    controller->setProgramChangeEnabled(false);
    controller->addControlObserver(this);
    if (main != nullptr)
        main->startAutoUpdateCheck(this);
}

SimpleControlComponent::~SimpleControlComponent()
{
    // The timer stops first, so no tick runs while listeners and members are being removed.
    stopTimer();
    instrumentShow->removeComponentListener(this);
    effectShow->removeComponentListener(this);
    controller->removeControlObserver(this);
    if (main != nullptr)
        main->removeObserver(this);
    // Releases the voice hold that parentHierarchyChanged took, if the page still holds it.
    if (holdingVoices)
        controller->releasePolyphonic();
    // Explicit order: the managers go before the lists and buttons they were given, which are
    // destroyed after this body, and the notes go before their background.
    sensitivityWarning.reset();
    effectManager.reset();
    instrumentManager.reset();
    routeListManager.reset();
    notes.reset();
    notesBackground.reset();
}

SimpleSection* SimpleControlComponent::addSection(const juce::String& title)
{
    auto* section = new SimpleSection(title, resources, this);
    addAndMakeVisible(section);
    return section;
}

void SimpleControlComponent::parentHierarchyChanged()
{
    // Five voices while the page is on screen; parked under an editor mode it leaves the user's choice.
    const bool shown = getParentComponent() != nullptr;
    // holdingVoices keeps holds and releases paired: a hierarchy change that leaves the parent
    // state as it was does nothing, so each hold gets one release.
    if (shown == holdingVoices)
        return;
    holdingVoices = shown;
    if (shown)
        controller->holdPolyphonic();
    else
        controller->releasePolyphonic();
}

void SimpleControlComponent::refreshFromSettings()
{
    auto* presets = controller->getRecognitionPresetManager();
    // Without a preset manager the slider shows 0. Sensitivity is stored as 0..1 and shown as
    // 0..100, so 0.35 shows as 35.
    const float sensitivity = presets != nullptr ? presets->getCurrentPreset().sensitivity : 0.0f;
    sensitivitySlider->getSlider().setValue(sensitivity * 100.0, juce::dontSendNotification);
    // Any bend type above 0 counts as on.
    showBendType(controller->getPitchBendType() > 0);
    bendRangeSlider->slider.setValue(controller->getPitchBendRange(), juce::dontSendNotification);
    velocityGain->slider.setValue(controller->getVelocityGain() * 100.0, juce::dontSendNotification);
    instrumentGain->slider.setValue(controller->getInstrumentGain() * 100.0, juce::dontSendNotification);
    effectGain->slider.setValue(controller->getEffectGain() * 100.0, juce::dontSendNotification);
}

void SimpleControlComponent::showBendType(bool on)
{
    bendToggle->setToggleState(on, juce::dontSendNotification);
    bendToggle->setButtonText(on ? "On" : "Off");
}

void SimpleControlComponent::refreshRouteList()
{
    if (routes == nullptr || routeList == nullptr)
        return;
    // The route manager's lock is held while its listing and current index are read.
    const juce::ScopedLock routeLock(routes->getLock());
    // Until the first listing arrives, the list keeps whatever it already shows.
    if (routes->isAwaitingFirstListing())
        return;
    const auto found = routes->getRoutes();
    const int index = routes->getCurrentRouteIndex();
    juce::StringArray names;
    for (const auto& route : found)
        names.add(route.name);
    // Rebuilt only when something changed: an unchanged list needs no repaint 30 times a second.
    if (names == shownRoutes && index == shownRouteIndex)
        return;
    shownRoutes = names;
    shownRouteIndex = index;
    routeList->comboBox->clear(juce::dontSendNotification);
    routeList->selectionList->clear();
    for (int i = 0; i < names.size(); ++i)
    {
        // Item ids are index + 2, so the first route has id 2; the selection below is set by
        // index, not by id.
        routeList->comboBox->addItem(names[i], i + 2);
        routeList->selectionList->addItem(names[i], i + 2);
    }
    routeList->setSelectedItemIndex(index, false);
}

void SimpleControlComponent::timerCallback()
{
    if (!controller->isPlugin())
    {
        const juce::ScopedLock sl(lock);
        refreshRouteList();
    }
    else
    {
        const int blockSize = controller->getHostBlockSize(), inputs = controller->getHostInputChannels();
        const double rate = controller->getHostSampleRate();
        // A rate the recogniser does not work at takes the row: nothing else matters until it changes.
        const bool unsupported = rate > 0.0 && !isSupportedSampleRate(rate);
        // The text is rebuilt only when a value changed. For example 256 samples at 48000.0 with 2
        // inputs shows "256 samples @ 48000 hz, 2 inputs"; the rate is cut to a whole number, so
        // 44100.0 shows as 44100.
        if (blockSize != shownBlockSize || rate != shownRate || inputs != shownInputs)
        {
            audioValue->setText(unsupported ? sampleRateText(rate) + " is not supported"
                                            : juce::String(blockSize) + " samples @ " +
                                                  juce::String((juce::int64)rate) + " hz, " +
                                                  juce::String(inputs) + " inputs",
                                juce::dontSendNotification);
            audioValue->setTooltip(unsupported ? unsupportedSampleRateText(rate) : juce::String());
            rateWarning->setTooltip(unsupported ? unsupportedSampleRateText(rate) : juce::String(rateAdvice));
            shownBlockSize = blockSize;
            shownRate = rate;
            shownInputs = inputs;
        }
        // Too long means over 6 ms: 256 samples at 48000 Hz is 5.3 ms and passes, while 512 at
        // 48000 Hz is 10.7 ms and shows the buffer warning.
        const bool bufferTooLong = rate > 0.0 && blockSize / rate > 0.006;
        bufferWarning->setVisible(bufferTooLong && !unsupported);
        // The two icons share one place, and these conditions never let both show. An unsupported
        // rate shows the rate icon; a supported rate outside 42000–50000 Hz shows it only when the
        // buffer is fine, so 96000 Hz with 128 samples shows it. A rate of 0 is neither
        // unsupported nor too long, and because it is under 42000 it also shows the rate icon.
        rateWarning->setVisible(unsupported || (!bufferTooLong && (rate < 42000.0 || rate > 50000.0)));
    }
    // Above 99 on the 0..100 scale, so only the top of the range shows the warning.
    sensitivityWarning->setVisible(sensitivitySlider->getSlider().getValue() > 99.0);
}

void SimpleControlComponent::buttonClicked(juce::Button* button)
{
    if (button == panicButton.get())
        controller->allNotesOff();
    else if (button == bendToggle.get())
    {
        controller->setPitchBendType(bendToggle->getToggleState() ? 1 : 0);
        bendToggle->setButtonText(bendToggle->getToggleState() ? "On" : "Off");
    }
    else if (button == instrumentShow.get())
    {
        // A built-in, showable instrument opens as an editor mode inside the main component; any
        // other case, or no main component, goes to the manager's editor.
        auto hosted = controller->getHostedProcessor(true);
        if (hosted != nullptr && hosted->isBuiltIn() && hosted->isShowable() && main != nullptr)
            main->showEditorMode(new AudioProcessorEditorMode2(main, controller, hosted.get()));
        else
            instrumentManager->showEditor(main);
    }
    else if (button == effectShow.get())
        effectManager->showEditor(main);
    else if (button == resetButton.get())
    {
        // Selects the first built-in preset, or an empty name when there is none, and then shows
        // that preset's values in the controls.
        if (auto* presets = controller->getRecognitionPresetManager())
        {
            juce::StringArray builtIns, users;
            presets->getPresetNames(builtIns, users);
            presets->selectPreset(builtIns.isEmpty() ? juce::String() : builtIns[0]);
        }
        refreshFromSettings();
    }
    else if (button == noneButton.get())
    {
        // None leaves whichever view is on screen where it is but inactive, so its area stays in
        // place; only the visible view is changed.
        if (waveform->isVisible())
        {
            waveform->active = false;
            waveform->repaint();
        }
        else if (tuner->isVisible())
        {
            tuner->active = false;
            tuner->repaint();
        }
        controller->setProjectValue("visualisation", "disabled");
    }
    else if (button == tunerButton.get())
    {
        // Both views share the same bounds, so switching is only a change of visibility.
        waveform->setVisible(false);
        tuner->setVisible(true);
        tuner->active = true;
        tuner->repaint();
        controller->setProjectValue("visualisation", "polytune");
    }
    else if (button == waveButton.get())
    {
        waveform->active = true;
        waveform->repaint();
        waveform->setVisible(true);
        tuner->setVisible(false);
        controller->setProjectValue("visualisation", "waveform");
    }
    else if (auto* mode = controller->getPluginMidiMode();
             mode != nullptr && (button == enableButton.get() || button == disableButton.get() ||
                                 (virtualButton != nullptr && button == virtualButton.get())))
    {
        // The same 0, 1, 2 numbering the constructor uses to pick the initial button.
        mode->setMode(button == enableButton.get() ? 0 : button == disableButton.get() ? 1 : 2);
    }
    // Runs after every click on the page, so the warning shows only after a V-MIDI click, and a
    // click on any other button hides it.
    if (virtualWarning != nullptr)
        virtualWarning->setVisible(button == virtualButton.get());
}

void SimpleControlComponent::sliderValueChanged(juce::Slider* slider)
{
    // Clamped to 0..1, so a slider at 75 gives 0.75; the velocity gain below is divided by 100
    // without this clamp.
    const float v = (float)juce::jlimit(0.0, 1.0, slider->getValue() / 100.0);
    if (slider == &sensitivitySlider->getSlider())
    {
        auto* presets = controller->getRecognitionPresetManager();
        if (presets == nullptr)
            return;
        auto preset = presets->getCurrentPreset();
        preset.sensitivity = v;
        // A preset with no name is neither stored nor saved, but it is still selected by its empty
        // name.
        if (preset.name.isNotEmpty())
        {
            presets->storePreset(preset, false);
            presets->savePresetFile(preset);
        }
        presets->selectPreset(preset.name);
    }
    else if (slider == &bendRangeSlider->slider)
        controller->setPitchBendRange((juce::int8)slider->getValue());
    else if (slider == &instrumentGain->slider)
        controller->setInstrumentGain(v);
    else if (slider == &effectGain->slider)
        controller->setEffectGain(v);
    else if (slider == &velocityGain->slider)
        controller->setVelocityGain((float)(slider->getValue() / 100.0));
}

void SimpleControlComponent::editorModeClosed(TNComponent* closing)
{
    // Only the plug-in manager page, found by its component name, matters here. After it closes,
    // both managers reload their plug-ins and rebuild their lists, so the lists show what that
    // page left.
    if (closing == nullptr || closing->getName() != "PluginBrowser")
        return;
    for (auto* manager : {instrumentManager.get(), effectManager.get()})
    {
        if (auto* plugins = manager->getManager())
            plugins->reloadPlugins();
        manager->refreshPluginList(true);
    }
}

void SimpleControlComponent::controlChangedByMidi(int code, float x)
{
    // The controller has applied the value already: the page only shows it.
    switch (code)
    {
    // x is 0..1 and is mapped onto each control's scale: sensitivity and gains times 100, the bend
    // range 1 + 11x, so x = 0.5 gives 6.5.
    case 0:
        sensitivitySlider->getSlider().setValue(100.0 * x, juce::dontSendNotification);
        break;
    case 3:
        showBendType(x > 0.0f);
        break;
    case 4:
        bendRangeSlider->slider.setValue(1.0 + 11.0 * x, juce::dontSendNotification);
        break;
    case 7:
        velocityGain->slider.setValue(100.0 * x, juce::dontSendNotification);
        break;
    case 8:
        instrumentGain->slider.setValue(100.0 * x, juce::dontSendNotification);
        break;
    case 9:
        effectGain->slider.setValue(100.0 * x, juce::dontSendNotification);
        break;
    default:
        break;
    }
}

std::vector<int> SimpleControlComponent::outputHelpPages() const
{
    // The standalone has four output pages. The plug-in has three, and the third depends on
    // whether virtual MIDI is available.
    if (!controller->isPlugin())
        return {42, 43, 33, 44};
    auto* mode = controller->getPluginMidiMode();
    return {42, 43, mode != nullptr && mode->isVirtualMidiAvailable() ? 35 : 34};
}

std::vector<int> SimpleControlComponent::helpPages() const
{
    // The same page ids resized registers targets for, in the page's top-down order: instrument
    // settings, visualisation, output, mixer, notes.
    std::vector<int> pages{17, 29, 41, 21, 23};
    const auto output = outputHelpPages();
    pages.insert(pages.end(), output.begin(), output.end());
    pages.insert(pages.end(), {37, 39, 32, 22});
    return pages;
}

void SimpleControlComponent::sectionHelpClicked(SimpleSection* section)
{
    // The plug-in shows its status pages. The standalone defers to the device selector, and
    // without a selector nothing opens.
    if (section == deviceSection.get())
    {
        if (controller->isPlugin())
            PanelServices::openHelp(*this, "Plugin Status Help", {12, 14});
        else if (deviceSelector != nullptr)
            deviceSelector->showHelp(*this);
    }
    else if (section == instrumentSection.get())
        PanelServices::openHelp(*this, "Guitar Settings Help", {17, 29, 41, 21});
    else if (section == outputSection.get())
    {
        // In the standalone the introduction to playing another program leads the section's pages.
        auto pages = outputHelpPages();
        if (!controller->isPlugin())
            pages.insert(pages.begin(), 4);
        PanelServices::openHelp(*this, "Output Help", pages);
    }
    else if (section == mixerSection.get())
        PanelServices::openHelp(*this, "Mixer Help", {37, 39, 32});
    else if (section == visualisationSection.get())
        PanelServices::openHelp(*this, "Visualisation Help", {23});
}

void SimpleControlComponent::showHelp()
{
    // The general pages come first, then the device pages, then every section's pages from
    // helpPages.
    std::vector<int> list{0, 1, 3, 2, 5};
    if (controller->isPlugin())
        list.insert(list.end(), {12, 14});
    else if (deviceSelector != nullptr)
        deviceSelector->collectHelpPages(list);
    const auto pages = helpPages();
    list.insert(list.end(), pages.begin(), pages.end());
    PanelServices::openHelp(*this,
                            controller->isPlugin()
                                ? juce::String("Essential Help")
                                : getProductName() + ", Essential Mode, Interactive Help Pages",
                            list);
}

void SimpleControlComponent::layoutInstrumentSection(int x, int y, int c)
{
    auto& s = *instrumentSection;
    // The section starts at its title height, and fitHeightToChildren sets the final height once
    // the rows are placed.
    s.setBounds(x, y, c, s.titleBottom());
    const auto rows = s.makeRowLayout();
    sensitivitySlider->setBounds(rows.value(rows.row(0)));
    // A 20×20 icon sits 30 px left of the slider, and the label ends where the icon starts.
    sensitivityWarning->setBounds(sensitivitySlider->getX() - 30, rows.row(0), 20, 20);
    sensitivityLabel->setBounds(rows.labelBefore(rows.row(0), sensitivityWarning->getX()));
    // The bends' switch opens the value column, so that the label keeps its whole column.
    bendLabel->setBounds(rows.label(rows.row(1)));
    const auto bendRow = rows.value(rows.row(1));
    // The switch is 40 px wide, and the slider starts 44 px in, leaving a 4 px gap.
    bendToggle->setBounds(bendRow.withWidth(40));
    bendRangeSlider->setBounds(bendRow.withTrimmedLeft(44));
    resetLabel->setBounds(rows.label(rows.row(2)));
    resetButton->setBounds(rows.value(rows.row(2)));
    panicLabel->setBounds(rows.label(rows.row(3)));
    panicButton->setBounds(rows.value(rows.row(3)));
    s.fitHeightToChildren();
}

void SimpleControlComponent::componentVisibilityChanged(juce::Component& component)
{
    // Only the two Show buttons' visibility changes the layout, because layOutPluginRow lends a
    // hidden button's space to the label.
    if (&component == instrumentShow.get() || &component == effectShow.get())
        resized();
}

void SimpleControlComponent::layoutVisualisation(int x, int y, int c, int viewHeight)
{
    auto& s = *visualisationSection;
    s.setBounds(x, y, c, s.titleBottom());
    const auto rows = s.makeRowLayout();
    const int innerWidth = rows.innerWidth;
    waveform->setBounds(10, rows.top, innerWidth - 10, viewHeight);
    tuner->setBounds(10, rows.top, innerWidth - 10, viewHeight);
    // Three equal buttons after a 10 px inset with two 6 px gaps: innerWidth 400 gives w = 126 and
    // buttons at 10, 142 and 274, the last ending at 400.
    const int w = (innerWidth - 22) / 3, by = rows.top + viewHeight + 5;
    waveButton->setBounds(10, by, w, rows.rowHeight);
    tunerButton->setBounds(waveButton->getRight() + 6, by, w, rows.rowHeight);
    noneButton->setBounds(tunerButton->getRight() + 6, by, w, rows.rowHeight);
    s.fitHeightToChildren();
}

void SimpleControlComponent::layoutOutput(int x, int y, int c)
{
    auto& s = *outputSection;
    s.setBounds(x, y, c, s.titleBottom());
    const auto rows = s.makeRowLayout();
    const int h = rows.rowHeight, L = rows.labelWidth;
    // The Show button takes a quarter of halfWidth, rounded; halfWidth 140 gives S = 35.
    const int S = (int)std::nearbyint(rows.halfWidth / 2.0);
    // Without "Show", an item too long for one line (the name of a left-out plug-in) has the row from its
    // label's text on.
    const auto layOutPluginRow = [&](juce::Label& label, juce::Component& show, TNList& list, int y)
    {
        // The label ends where the Show button begins, at L - S.
        label.setBounds(rows.labelBefore(y, L - S));
        show.setBounds(L - S, y, S, h);
        list.setBounds(rows.value(y));
        if (show.isVisible() || list.showsItemOnOneLine())
            return;
        // The label shrinks to its text, never wider than before, and the list starts 6 px after
        // it.
        label.setSize(juce::jmin(label.getWidth(), widthOfWholeText(label)), label.getHeight());
        list.setBounds(list.getBounds().withLeft(label.getRight() + 6));
    };
    layOutPluginRow(*instrumentLabel, *instrumentShow, *instrumentList, rows.row(0));
    layOutPluginRow(*effectLabel, *effectShow, *effectList, rows.row(1));
    const int y3 = rows.row(2);
    midiLabel->setBounds(rows.label(y3));
    if (routeList != nullptr)
        routeList->setBounds(rows.value(y3));
    else if (virtualButton != nullptr)
    {
        // Order is Enable, V-MIDI, Disable; the warning icon sits 30 px left of Enable, and the
        // label ends at the icon.
        enableButton->setBounds(rows.third(0, y3));
        virtualButton->setBounds(rows.third(1, y3));
        disableButton->setBounds(rows.third(2, y3));
        virtualWarning->setBounds(enableButton->getX() - 30, y3, 20, 20);
        midiLabel->setBounds(rows.labelBefore(y3, virtualWarning->getX()));
    }
    else
    {
        enableButton->setBounds(rows.half(0, y3));
        disableButton->setBounds(rows.half(1, y3));
    }
    s.fitHeightToChildren();
}

void SimpleControlComponent::layoutMixer(int x, int y, int c)
{
    auto& s = *mixerSection;
    s.setBounds(x, y, c, s.titleBottom());
    const auto rows = s.makeRowLayout();
    instrumentGainLabel->setBounds(rows.label(rows.row(0)));
    instrumentGain->setBounds(rows.value(rows.row(0)));
    effectGainLabel->setBounds(rows.label(rows.row(1)));
    effectGain->setBounds(rows.value(rows.row(1)));
    velocityGainLabel->setBounds(rows.label(rows.row(2)));
    velocityGain->setBounds(rows.value(rows.row(2)));
    s.fitHeightToChildren();
}

void SimpleControlComponent::layoutPluginStatus(int c)
{
    auto& s = *deviceSection;
    s.setBounds(0, 0, c, s.titleBottom());
    const auto rows = s.makeRowLayout();
    const int h = rows.rowHeight, L = rows.labelWidth;
    hostLabel->setBounds(rows.label(rows.row(0)));
    hostValue->setBounds(rows.value(rows.row(0)));
    audioValue->setBounds(rows.value(rows.row(1)));
    // Both icons take the same square of side h - 6, ending at the label column; timerCallback
    // shows at most one of them.
    for (auto* icon : {rateWarning.get(), bufferWarning.get()})
        icon->setBounds(L - (h - 6), rows.row(1), h - 6, h - 6);
    audioLabel->setBounds(rows.labelBefore(rows.row(1), rateWarning->getX()));
    s.fitHeightToChildren();
}

void SimpleControlComponent::resized()
{
    // Two columns, each half - 5 wide with a 10 px gap: w = 800 gives c = 395, with the right
    // column starting at 405.
    const int w = getWidth(), half = w / 2, c = half - 5;
    int outputY = 0;
    if (!controller->isPlugin())
    {
        auto& s = *deviceSection;
        // relayParent is off while the section's height is set, first to its title and then to the
        // selector's bottom plus 10.
        s.relayParent = false;
        s.setBounds(0, 0, c, s.titleBottom());
        s.relayParent = true;
        const auto rows = s.makeRowLayout();
        int next = rows.top;
        // Without a selector, the section is its title height plus 10.
        if (deviceSelector != nullptr)
            next = deviceSelector->layoutInSection(c, rows.top, rows.rowHeight, rows.rowHeight - 4,
                                                   sectionLabelColour, juce::Colour(0xffd3d3d3));
        s.relayParent = false;
        s.setSize(c, next + 10);
        s.relayParent = true;
        if (deviceSelector != nullptr)
            deviceSelector->setBounds(0, 0, s.getWidth(), s.getHeight());
        layoutInstrumentSection(half + 5, 0, c);
        // The standalone gives the view 116 px; the plug-in, where visualisation has the top of
        // the right column alone, gives 190.
        layoutVisualisation(half + 5, instrumentSection->getBottom(), c, 116);
        // Output and mixer start 5 px below the taller of the two columns.
        outputY = juce::jmax(deviceSection->getBottom(), visualisationSection->getBottom()) + 5;
    }
    else
    {
        layoutPluginStatus(c);
        layoutInstrumentSection(0, deviceSection->getBottom() + 5, c);
        layoutVisualisation(half + 5, 0, c, 190);
        outputY = juce::jmax(instrumentSection->getBottom(), visualisationSection->getBottom()) + 5;
    }
    layoutOutput(0, outputY, c);
    layoutMixer(half + 5, outputY, c);
    // The notes strip is 40 px tall and sits 10 px below the output section; the notes sit 4 px
    // inside it.
    notesBackground->setBounds(0, outputSection->getBottom() + 10, w, 40);
    notes->setBounds(0, 4, notesBackground->getWidth(), 32);

    // Targets are registered again on each layout, so they follow the controls' current bounds.
    PanelServices::registerTarget(17, sensitivityLabel.get(), sensitivitySlider.get());
    PanelServices::registerTarget(29, bendLabel.get(), bendRangeSlider.get());
    PanelServices::registerTarget(41, resetLabel.get(), resetButton.get());
    PanelServices::registerTarget(21, panicLabel.get(), panicButton.get());
    PanelServices::registerTarget(23, waveform.get(), noneButton.get());
    PanelServices::registerTarget(42, instrumentLabel.get(), instrumentList.get());
    PanelServices::registerTarget(43, effectLabel.get(), effectList.get());
    if (routeList != nullptr)
    {
        PanelServices::registerTarget(33, midiLabel.get(), routeList.get());
        PanelServices::registerTarget(44, instrumentLabel.get(), routeList.get());
    }
    else
    {
        // Both 34 and 35 point at the same controls; outputHelpPages lists only one of them,
        // depending on virtual MIDI.
        PanelServices::registerTarget(12, hostLabel.get(), hostValue.get());
        PanelServices::registerTarget(14, audioLabel.get(), audioValue.get());
        PanelServices::registerTarget(34, midiLabel.get(), disableButton.get());
        PanelServices::registerTarget(35, midiLabel.get(), disableButton.get());
    }
    PanelServices::registerTarget(37, instrumentGainLabel.get(), instrumentGain.get());
    PanelServices::registerTarget(39, effectGainLabel.get(), effectGain.get());
    PanelServices::registerTarget(32, velocityGainLabel.get(), velocityGain.get());
    PanelServices::registerTarget(22, notes.get());
}
