// Each setting section shows the project's settings when built and changes them only through the
// controller: a table of control -> setting -> stored key, both ways.

#include "app/SettingInfo.h"
#include "app/midiout/PluginMidiMode.h"
#include "recognition/RecognitionPresetManager.h"
#include "ui/main/MainUiFixture.h"
#include "ui/sections/MIDIBasicsComponent.h"
#include "ui/sections/MIDIOutputComponent.h"
#include "ui/sections/MIDIPitchComponent.h"
#include "ui/sections/OutputSectionComponent.h"
#include "ui/sections/OutputVisualisationComponent.h"
#include "ui/sections/RecognitionComponent.h"
#include "ui/sections/SensitivitySlider.h"
#include "ui/toolkit/TNList.h"
#include "ui/toolkit/TNMeterSlider.h"
#include "ui/toolkit/TNSlider.h"
#include "ui/vis/PolyTuneVisualization.h"
#include "ui/vis/TNNotesComponent.h"
#include "ui/vis/WaveformVisualization.h"

namespace
{
// Every section of the advanced page that edits settings, over one controller.
struct Sections
{
    // Every section is built against the one controller c, so a change made through any of them
    // reaches the same stored values the tests read back from c; the null pointers fill the
    // sections' other constructor argument, which these tests leave empty.
    explicit Sections(TonverraInterface& c)
        : basics(&c, nullptr), pitch(&c), output(nullptr, &c), instrument(nullptr, &c), effect(nullptr, &c),
          visualisation(&c), recognition(nullptr, &c)
    {
        // All seven sections get the same 315 x 200 size, so each lays out its children before a
        // test acts on them.
        for (juce::Component* s : std::initializer_list<juce::Component*>{
                 &basics, &pitch, &output, &instrument, &effect, &visualisation, &recognition})
            s->setSize(315, 200);
    }

    MIDIBasicsComponent basics;
    MIDIPitchComponent pitch;
    MIDIOutputComponent output;
    InstrumentOutputComponent instrument;
    EffectOutputComponent effect;
    OutputVisualisationComponent visualisation;
    RecognitionComponent recognition;
};

// Button::triggerClick posts the click rather than handling it at once. This waits up to 2000 ms
// for the button's listeners to run, so the caller can read the result straight after.
void clickAndWait(juce::Button& button)
{
    bool clicked = false;
    // A local listener that only flips the caller's bool, which the wait below polls.
    struct Flag : juce::Button::Listener
    {
        bool& flag;
        explicit Flag(bool& f) : flag(f) {}
        void buttonClicked(juce::Button*) override { flag = true; }
    } flag(clicked);
    button.addListener(&flag);
    button.triggerClick();
    GuiTest::pumpUntil([&] { return clicked; }, 2000);
    // The listener is removed before returning because it is a local that dies with this function;
    // if no click arrived within 2000 ms, the wait just ends and the removal still runs.
    button.removeListener(&flag);
}
} // namespace

class SectionSettingsTest : public MainUiTest
{
};

// Each case drives one control and then reads its key back from the controller's project values,
// so the stored value shows the control went through the controller.
TEST_F(SectionSettingsTest, EachControlStoresItsSettingThroughTheController)
{
    auto& c = start();
    Sections s(c);
    GuiTest::pumpFor(50); // the sections' own asynchronous first values

    // One row of the table: a name for the failure trace, the action on the control, the stored
    // key, and the text expected under that key.
    struct Case
    {
        const char* control;
        std::function<void()> act;
        const char* key;
        juce::String expected;
    };
    // The cases run in order on the same sections, so later rows overwrite earlier ones:
    // Polyphonic follows Monophonic, and Pitch Shift replaces the 12 the octave button stored. The
    // rows also show the scalings: velocity slider 80 stores 0.8, and curve item 4 stores 2 while
    // item 2 stores 0.
    const std::vector<Case> cases{
        {"Monophonic", [&] { s.basics.monophonicButton->setToggleState(true, juce::sendNotificationSync); },
         "polyphony", "1"},
        {"Polyphonic", [&] { s.basics.polyphonicButton->setToggleState(true, juce::sendNotificationSync); },
         "polyphony", "5"},
        {"Sustain Pedal", [&] { s.basics.sustainList->setSelectedItemIndex(2, true); }, "sustaintype", "2"},
        {"Pitch Bends Enabled",
         [&] { s.pitch.enabledButton->setToggleState(true, juce::sendNotificationSync); }, "pitchbendtype",
         "1"},
        {"Pitch Bend Range", [&] { s.pitch.rangeSlider->slider.setValue(7.0, juce::sendNotificationSync); },
         "pitchbendrange", "7"},
        {"Octave Shift 1",
         [&]
         {
             // The octave button is clicked rather than toggled, so the wait covers the posted
             // click. The extra 30 ms pump lets whatever the click starts finish before
             // "pitchshift" is read.
             clickAndWait(*s.pitch.octaveButtons[3]);
             pumpFor(30);
         },
         "pitchshift", "12"},
        {"Pitch Shift", [&] { s.pitch.shiftSlider->slider.setValue(-5.0, juce::sendNotificationSync); },
         "pitchshift", "-5"},
        {"Velocity Gain", [&] { s.output.velocitySlider->slider.setValue(80.0, juce::sendNotificationSync); },
         "velocitygain", "0.8"},
        {"Velocity Curve", [&] { s.output.curveList->setSelectedItemIndex(4, true); }, "velocitycurve", "2"},
        {"Velocity Curve Default", [&] { s.output.curveList->setSelectedItemIndex(2, true); },
         "velocitycurve", "0"},
        {"Instrument Gain",
         [&] { s.instrument.gainSlider->innerSlider.setValue(30.0, juce::sendNotificationSync); },
         "instrumentgain", "0.3"},
        {"Effect Gain", [&] { s.effect.gainSlider->innerSlider.setValue(70.0, juce::sendNotificationSync); },
         "effectgain", "0.7"},
        {"Poly Tuner", [&] { s.visualisation.tunerButton->setToggleState(true, juce::sendNotificationSync); },
         "visualisation", "polytune"},
        {"None", [&] { s.visualisation.noneButton->setToggleState(true, juce::sendNotificationSync); },
         "visualisation", "disabled"},
        {"Wave Form", [&] { s.visualisation.waveButton->setToggleState(true, juce::sendNotificationSync); },
         "visualisation", "waveform"},
    };
    for (const auto& tc : cases)
    {
        SCOPED_TRACE(tc.control);
        tc.act();
        const auto stored = c.getProjectValue(tc.key, "<none>");
        // Expected texts with a decimal point are the float gains, so they are compared as numbers
        // within 1e-5 rather than as exact text.
        if (tc.expected.containsChar('.'))
            EXPECT_NEAR(stored.getDoubleValue(), tc.expected.getDoubleValue(), 1e-5)
                << tc.key << " = " << stored;
        else
            EXPECT_EQ(stored, tc.expected) << tc.key;
    }

    // The recognition section's sensitivity goes into the current set-up.
    s.recognition.sensitivitySlider->getSlider().setValue(40.0, juce::sendNotificationSync);
    // Sensitivity is not a project key but a field of the current recognition preset, and the
    // slider's 40 arrives there as 0.4.
    EXPECT_NEAR(c.getRecognitionPresetManager()->getCurrentPreset().sensitivity, 0.4f, 1e-5f);
}

// Here the direction is reversed: settings are stored through the controller first, and sections
// built afterwards must show them.
TEST_F(SectionSettingsTest, SectionsShowTheStoredSettingsWhenBuilt)
{
    auto& c = start();
    c.setPolyphony(1);
    c.setSustainType(1);
    c.setPitchBendType(1);
    c.setPitchBendRange(9);
    c.setPitchShift(-12);
    c.setVelocityGain(0.25f);
    c.setVelocityCurve(-2);
    c.setInstrumentGain(0.6f);
    c.setEffectGain(0.2f);
    c.setProjectValue("visualisation", "polytune");
    // The sections are built only after every setter has run, so their constructors see the stored
    // values.
    Sections s(c);
    pumpFor(50);

    EXPECT_TRUE(s.basics.monophonicButton->getToggleState());
    EXPECT_FALSE(s.basics.polyphonicButton->getToggleState());
    // A stored sustain type of 1 selects item 1; in the first test, item 2 stored "2".
    EXPECT_EQ(s.basics.sustainList->comboBox->getSelectedItemIndex(), 1);
    EXPECT_TRUE(s.pitch.enabledButton->getToggleState());
    EXPECT_FALSE(s.pitch.disabledButton->getToggleState());
    EXPECT_EQ(s.pitch.rangeSlider->slider.getValue(), 9.0);
    EXPECT_EQ(s.pitch.shiftSlider->slider.getValue(), -12.0);
    // A stored velocity gain of 0.25 shows as 25 on the slider, the inverse of the 80 -> 0.8 case
    // above.
    EXPECT_EQ(s.output.velocitySlider->slider.getValue(), 25.0);
    EXPECT_EQ(s.output.curveList->comboBox->getText(), "Very Soft");
    EXPECT_EQ(s.instrument.gainSlider->innerSlider.getValue(), 60.0);
    EXPECT_EQ(s.effect.gainSlider->innerSlider.getValue(), 20.0);
    EXPECT_TRUE(s.visualisation.tunerButton->getToggleState());
    // The "polytune" value both toggles the tuner button and swaps which view is visible.
    EXPECT_TRUE(s.visualisation.tuner->isVisible());
    EXPECT_FALSE(s.visualisation.waveform->isVisible());
}

// Each call passes a learned controller's code and a value normalised to 0..1. Only the section
// that owns that code may move.
TEST_F(SectionSettingsTest, LearnedControllersMoveOnlyTheirOwnControls)
{
    auto& c = start();
    Sections s(c);
    pumpFor(50);

    // The inverses of the controller's normalisations.
    s.basics.controlChangedByMidi(2, 63.0f / 127.0f);
    EXPECT_TRUE(s.basics.monophonicButton->getToggleState());
    s.basics.controlChangedByMidi(2, 64.0f / 127.0f);
    EXPECT_TRUE(s.basics.polyphonicButton->getToggleState());
    // Code 6 at 0.5 picks the sustain item, and its stored value is already "1" with no pump in
    // between.
    s.basics.controlChangedByMidi(6, 0.5f);
    EXPECT_EQ(s.basics.sustainList->comboBox->getText(), "Stack (with CC64)");
    EXPECT_EQ(c.getProjectValue("sustaintype", {}), "1");

    s.pitch.controlChangedByMidi(4, 1.0f / 11.0f);
    // The gain section handles code 8 at 0.25 as 25, while the effect section sharing the sections
    // object must stay at 50.
    s.instrument.controlChangedByMidi(8, 0.25f);
    // Unlike the basics section's codes above, these values are read only after a pump.
    pumpFor(50);
    EXPECT_EQ(s.pitch.rangeSlider->slider.getValue(), 2.0);
    EXPECT_EQ(s.instrument.gainSlider->innerSlider.getValue(), 25.0);
    EXPECT_EQ(s.effect.gainSlider->innerSlider.getValue(), 50.0) << "the effect's gain has code 9, not 8";

    // A learned value is applied by the controller, which then tells the sections; they only show it.
    c.applyNormalisedValue(SettingInfo::pitchPrediction, 1.0f / 3.0f, -1);
    pumpFor(50);
    EXPECT_EQ(s.recognition.predictionSlider->slider.getValue(), 1.0);
    EXPECT_EQ(c.getRecognitionPresetManager()->getCurrentPreset().pitchPrediction, 1);
}

TEST_F(SectionSettingsTest, AHostParameterChangeOffTheMessageThreadReachesTheSectionOnTheMessageThread)
{
    auto& c = start(TonverraInterface::Shell::plugin);
    Sections s(c);
    pumpFor(50);

    // Records whether the controller's notification ran on the message thread, and how often. Both
    // fields are atomics.
    struct ThreadRecorder : TonverraInterface::ControlObserver
    {
        void controlChangedByMidi(int, float) override
        {
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            ++calls;
        }
        std::atomic<bool> onMessageThread{false};
        std::atomic<int> calls{0};
    } recorder;
    // The recorder is registered before the host thread runs, so it cannot miss the notification.
    c.addControlObserver(&recorder);

    // The value is applied from a plain std::thread, as a host would; 0.9 must later show as 90 on
    // the velocity slider and be stored as 0.9.
    std::thread host([&] { c.applyNormalisedValue(7, 0.9f, -1); }); // "MIDI Velocity" from the host's thread
    // The host thread has finished before pumping starts, so any notification must now come
    // through the message loop.
    host.join();
    // ASSERT stops the test here if the notification never came, since the thread check below
    // would then mean nothing.
    ASSERT_TRUE(pumpUntil([&] { return recorder.calls > 0; }, 2000));
    EXPECT_TRUE(recorder.onMessageThread);
    pumpFor(50);
    EXPECT_EQ(s.output.velocitySlider->slider.getValue(), 90.0);
    EXPECT_NEAR(c.getProjectValue("velocitygain", {}).getDoubleValue(), 0.9, 1e-5);
    // The observer is removed before recorder leaves scope.
    c.removeControlObserver(&recorder);
}

TEST_F(SectionSettingsTest, PluginModeButtonsFollowAndSetTheStoredMode)
{
    // The layout id is set before start so the controller starts with it.
    currentLayoutId = 2;
    auto& c = start(TonverraInterface::Shell::plugin);
    c.setProjectValue("plugin-midi", "disable");
    // The stored mode is written and then restored before the section is built, so the section's
    // constructor sees "disable".
    c.getPluginMidiMode()->restoreMode();
    MIDIOutputComponent section(nullptr, &c);
    section.setSize(315, 108);
    // With output disabled, the disable button is on, the route list is hidden, and no
    // virtual-output button is created at all.
    EXPECT_TRUE(section.disableButton->getToggleState());
    EXPECT_TRUE(section.disableButton->isVisible());
    EXPECT_FALSE(section.routeList->isVisible());
    EXPECT_EQ(section.routeLabel->getText(), "MIDI Output");
    EXPECT_EQ(section.virtualButton, nullptr) << "a VST plug-in has no virtual MIDI output";

    // Choosing enable writes the mode back as "enable" through the controller.
    section.enableButton->setToggleState(true, juce::sendNotificationSync);
    EXPECT_EQ(c.getProjectValue("plugin-midi", {}), "enable");
}
