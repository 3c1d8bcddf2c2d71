/*
 * Edits a recognition preset's sensitivities with a master slider and one slider per pitch in two
 * banks of 24; each inner pitch also has an on/off toggle. Edits go to a working copy, while the
 * initial copy is kept for Cancel. Pitches that are off take values interpolated linearly between
 * the nearest pitches that are on, and each pitch-slider move sends every pitch's value to the
 * controller. Save or Close stores the working copy and Cancel the initial one, then the main
 * component closes the editor. A built-in preset opens with flags cleared, sliders not enabled,
 * toggles hidden and only Close.
 */
#include "ui/vis/AdvancedRecognitionComponent.h"

#include "app/TonverraInterface.h"
#include "recognition/RecognitionPresetManager.h"
#include "ui/main/MainComponent.h"
#include "ui/main/PanelServices.h"
#include "ui/sections/SensitivitySlider.h"
#include "ui/toolkit/TNFonts.h"
#include "ui/toolkit/TNHeaderComponent.h"
#include "ui/toolkit/TNLookAndFeel.h"
#include "ui/vis/TNNotesComponent.h"

namespace
{
constexpr int spacing = 5, rowHeight = 22;
} // namespace

AdvancedRecognitionComponent::AdvancedRecognitionComponent(MainComponent* mainComponent,
                                                           TonverraInterface* owner,
                                                           const RecognitionPreset& preset)
    : SectionComponent(owner), main(mainComponent), presets(owner->getRecognitionPresetManager()),
      initial(preset), working(preset)
{
    setName("Sensitivity");
    header.reset(addHeader("Pitch Sensitivity", this));
    masterLabel.reset(addLabel("Master Sensitivity"));

    masterSlider =
        std::make_unique<SensitivitySlider>(controller, true, this, working.sensitivity * 100.0f, false, true,
                                            -1, "Master sensitivity, pitch sensitivity is relative to this.");
    addAndMakeVisible(*masterSlider);

    lowNotes = std::make_unique<TNNotesComponent>(*controller, 0, 24, 24, 2);
    highNotes = std::make_unique<TNNotesComponent>(*controller, 24, 24, 24, 4);
    addAndMakeVisible(*lowNotes);
    addAndMakeVisible(*highNotes);

    const bool builtIn = working.builtIn;
    // Clearing the copy's flags makes every pitch count as off for isOn; initial keeps the
    // preset's own flags.
    if (builtIn)
        working.noteSensitivityEnabled.fill(false);

    for (int i = 0; i < pitchCount; ++i)
    {
        const int note = working.lowestNote + i;
        const bool validNote = note >= 0 && note < RecognitionPreset::numNotes;
        const bool flag = validNote && working.noteSensitivityEnabled[(size_t)note];
        // The first and last pitch are enabled whatever their flag, and the others follow it: with
        // pitch 5's flag off, its slider is not enabled and its toggle reads OFF.
        const bool enabled = !builtIn && (i == 0 || i == pitchCount - 1 || flag);

        pitchSliders.push_back(std::make_unique<SensitivitySlider>(
            controller, true, this, validNote ? working.noteSensitivity[(size_t)note] * 100.0f : 0.0f, false,
            enabled, note, juce::String()));
        addAndMakeVisible(*pitchSliders.back());

        toggles.emplace_back(addToggleButton(this, flag ? "ON" : "OFF", "Toggle pitch sensitivity slider"));
        toggles.back()->setToggleState(enabled, juce::sendNotificationSync);
        // A toggle exists for every pitch so that indices match the sliders, but only the inner
        // ones are shown, and none for a built-in preset.
        toggles.back()->setVisible(!builtIn && i > 0 && i < pitchCount - 1);
    }

    if (builtIn)
        closeButton.reset(addTextButton(this, "Close", "Close"));
    else
    {
        closeButton.reset(addTextButton(this, "Save", "Save and close"));
        cancelButton.reset(addTextButton(this, "Cancel", "Reset to initial values and close"));
        defaultsButton.reset(addTextButton(this, "Default values", "Reset to default values"));
    }

    presetLabel.reset(addLabel("Preset: " + working.name));
    if (builtIn)
    {
        builtInLabel.reset(addLabel("Create a new preset to change the values."));
        builtInLabel->setColour(juce::Label::textColourId, accentColour);
    }

    if (initial.name.isNotEmpty())
    {
        // Opening the editor stores and selects the preset under its own name before any edit.
        presets->storePreset(initial, true);
        presets->selectPreset(initial.name);
    }

    for (int i = 0; i < pitchCount; ++i)
        interpolateFrom(i);

    PanelServices::registerTarget(45, masterSlider.get());
    PanelServices::registerTarget(46, pitchSliders[11].get(), toggles[11].get());
}

AdvancedRecognitionComponent::~AdvancedRecognitionComponent()
{
    // Toggles stop reporting to this component before the buttons and sliders are destroyed.
    for (auto& toggle : toggles)
        toggle->removeListener(this);
    toggles.clear();
    pitchSliders.clear();
    masterSlider.reset();
}

bool AdvancedRecognitionComponent::isOn(int i) const
{
    // A pitch whose note has no entry counts as off.
    return hasEntry(i) && working.noteSensitivityEnabled[(size_t)(working.lowestNote + i)];
}

bool AdvancedRecognitionComponent::hasEntry(int i) const
{
    const int note = working.lowestNote + i;
    return note >= 0 && note < RecognitionPreset::numNotes;
}

float AdvancedRecognitionComponent::curve(int i) const
{
    return hasEntry(i) ? working.noteSensitivity[(size_t)(working.lowestNote + i)] : 0.0f;
}

void AdvancedRecognitionComponent::setCurve(int i, float value)
{
    // A stored preset may name a lowest note so high that its top pitches pass note 127: they have no entry.
    if (hasEntry(i))
        working.noteSensitivity[(size_t)(working.lowestNote + i)] = value;
}

void AdvancedRecognitionComponent::setSliderQuietly(int i)
{
    // Sets the slider without notification, so interpolation does not re-enter sliderValueChanged.
    pitchSliders[(size_t)i]->getSlider().setValue(curve(i) * 100.0f, juce::dontSendNotification);
}

// Spreads a straight line from pitch i to the nearest on pitch on each side, rewriting only the
// off pitches between. Example: i = 2 at 0.5 and the next on pitch 5 at 0.8 give a step of 0.1, so
// pitches 3 and 4 become 0.6 and 0.7. Below, pitch 0 on at 0.2 gives a step of 0.15, so pitch 1
// becomes 0.35. A side with no on pitch, or with none between, is left as it is.
void AdvancedRecognitionComponent::interpolateFrom(int i)
{
    int j = i + 1;
    while (j < pitchCount && !isOn(j))
        ++j;
    if (i + 1 < j && j < pitchCount)
    {
        const float step = (curve(j) - curve(i)) / (float)(j - i);
        for (int k = i + 1; k < j; ++k)
        {
            setCurve(k, curve(k - 1) + step);
            setSliderQuietly(k);
        }
    }

    int n = i - 1;
    while (n >= 0 && !isOn(n))
        --n;
    if (0 <= n && n < i - 1)
    {
        const float step = (curve(i) - curve(n)) / (float)(i - n);
        for (int k = i - 1; k > n; --k)
        {
            setCurve(k, curve(k + 1) - step);
            setSliderQuietly(k);
        }
    }
}

void AdvancedRecognitionComponent::sliderValueChanged(juce::Slider* slider)
{
    // Slider positions 0 ... 100 map to sensitivities 0 ... 1.
    const float value = (float)(slider->getValue() / 100.0);
    if (slider == &masterSlider->getSlider())
    {
        // The master value only changes the working copy; nothing is sent to the controller here.
        working.sensitivity = value;
        return;
    }
    for (int i = 0; i < pitchCount; ++i)
    {
        if (slider != &pitchSliders[(size_t)i]->getSlider())
            continue;
        setCurve(i, value);
        interpolateFrom(i);
        // Every pitch is sent, since interpolation may have changed many of them.
        for (int j = 0; j < pitchCount; ++j)
            if (hasEntry(j))
                controller->setNoteSensitivity(working.lowestNote + j, curve(j));
        return;
    }
}

void AdvancedRecognitionComponent::storeAndClose(const RecognitionPreset& preset)
{
    // A preset with an empty name is not stored, but the editor still closes.
    if (preset.name.isNotEmpty())
    {
        presets->storePreset(preset, true);
        presets->selectPreset(preset.name);
    }
    if (main != nullptr)
        main->closeEditorMode(); // deletes this editor: nothing may follow
}

void AdvancedRecognitionComponent::buttonClicked(juce::Button* button)
{
    if (button == closeButton.get())
    {
        // Close, for a built-in preset, and Save share this button, and both store the working
        // copy.
        storeAndClose(working);
        return;
    }
    if (button == cancelButton.get())
    {
        storeAndClose(initial);
        return;
    }
    if (button == defaultsButton.get())
    {
        juce::StringArray factory, user;
        presets->getPresetNames(factory, user);
        RecognitionPreset defaults;
        // The first factory preset serves as the defaults; if there is none, or it cannot be
        // found, nothing changes.
        if (factory.isEmpty() || !presets->findPreset(factory[0], defaults))
            return;
        // Set with synchronous notification, so that sliderValueChanged and the toggle handling
        // below update the working copy as they would for a user's change.
        masterSlider->getSlider().setValue(defaults.sensitivity * 100.0f, juce::sendNotificationSync);
        for (int i = 1; i < pitchCount - 1; ++i)
        {
            const int note = defaults.lowestNote + i;
            const bool flag = note >= 0 && note < RecognitionPreset::numNotes &&
                              defaults.noteSensitivityEnabled[(size_t)note];
            toggles[(size_t)i]->setToggleState(flag, juce::sendNotificationSync);
        }
        const auto defaultCurve = [&defaults](int note)
        {
            return note >= 0 && note < RecognitionPreset::numNotes ? defaults.noteSensitivity[(size_t)note]
                                                                   : 0.0f;
        };
        // The end pitches are set after the toggles, so their interpolation spans the default
        // on/off pattern.
        pitchSliders.front()->getSlider().setValue(defaultCurve(defaults.lowestNote) * 100.0f,
                                                   juce::sendNotificationSync);
        pitchSliders.back()->getSlider().setValue(defaultCurve(defaults.lowestNote + pitchCount - 1) * 100.0f,
                                                  juce::sendNotificationSync);
        return;
    }

    for (int i = 0; i < pitchCount; ++i)
    {
        if (button != toggles[(size_t)i].get())
            continue;
        const bool state = button->getToggleState();
        button->setButtonText(state ? "ON" : "OFF");
        if (hasEntry(i))
            working.noteSensitivityEnabled[(size_t)(working.lowestNote + i)] = state;
        pitchSliders[(size_t)i]->getSlider().setEnabled(state);
        // Switching a pitch off lets the next on pitch above re-interpolate, which reaches down
        // over the gap; with no on pitch above, the values stay.
        if (!state)
        {
            int j = i + 1;
            while (j < pitchCount && !isOn(j))
                ++j;
            if (j < pitchCount)
                interpolateFrom(j);
        }
        return;
    }
}

void AdvancedRecognitionComponent::helpButtonClicked()
{
    showHelp();
}

void AdvancedRecognitionComponent::showHelp()
{
    PanelServices::openHelp(*this, "Pitch Sensitivity Help", {45, 46});
}

void AdvancedRecognitionComponent::resized()
{
    // Example at 1029 x 600: x0 = 69, each pitch column cw = 40, sliders are 30 wide, toggles 24
    // high, and each bank's slider height hh = 233.
    const int w = getWidth(), h = getHeight();
    const int s = spacing, r = rowHeight;
    header->setBounds(0, 0, w, r);
    const int y = 27;

    const int x0 = 5 * s + 2 * r;
    const int a = w - x0;
    const int cw = a / 24;
    const int sw = juce::roundToInt(cw * 0.75);
    const int tw = juce::roundToInt(sw * 0.8);
    const int hh = (h - 4 * s - y - r) / 2 - 2 * s - r;

    // Turned upright about (s, h / 2): as long as its text, so that it stays clear of the header.
    const int b = masterLabel->getBorderSize().getLeft();
    const int t =
        juce::roundToInt(bebasFont((float)(s + r)).getStringWidthFloat(masterLabel->getText())) + 2 * b;
    // The old rotation is cleared first so that the new bounds are not set through it.
    masterLabel->setTransform({});
    masterLabel->setBounds(s - t / 2, h / 2, t, s + r);
    masterLabel->setTransform(
        juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi, (float)s, (float)(h / 2)));

    masterSlider->setBounds(2 * s + r, y + 2 * s + r, sw, 2 * hh + 3 * s + r);

    const auto placeBank = [&](TNNotesComponent& notes, int top, int first)
    {
        notes.setBounds(x0 + (cw - sw) / 2, top, 24 * cw, s + r);
        const int ys = top + 2 * s + r;
        for (int k = 0; k < 24; ++k)
        {
            const int x = x0 + cw / 4 + k * cw;
            pitchSliders[(size_t)(first + k)]->setBounds(x, ys, sw, hh - s - r);
            // As wide as the pitch's column allows, so that "OFF" has room.
            const int toggleWidth = cw - 4;
            // Each toggle is centred under its slider: at cw = 40, a 36-wide toggle starts 3
            // pixels left of the slider.
            toggles[(size_t)(first + k)]->setBounds(x + (sw - toggleWidth) / 2, ys - s / 2 - r + hh,
                                                    toggleWidth, tw);
        }
    };
    placeBank(*lowNotes, y, 0);
    const int y2 = y + 3 * s + hh + r;
    placeBank(*highNotes, y2, 24);

    const int y3 = y2 + 3 * s + hh + r;
    const int labelWidth = juce::roundToInt(bebasFont((float)r).getStringWidthFloat(presetLabel->getText()) +
                                            (float)presetLabel->getBorderSize().getLeftAndRight());
    presetLabel->setBounds(s, y3, labelWidth, r);
    if (builtInLabel != nullptr)
        builtInLabel->setBounds(presetLabel->getRight() + s, y3, 400, r);
    // The bottom-row buttons line up 100 wide from the right: Close or Save, then Cancel, then
    // Default values, and the last two exist only together.
    closeButton->setBounds(w - s - 100, y3, 100, r);
    if (cancelButton != nullptr)
        cancelButton->setBounds(closeButton->getX() - s - 100, y3, 100, r);
    if (defaultsButton != nullptr)
        defaultsButton->setBounds(cancelButton->getX() - s - 100, y3, 100, r);
}
