/*
 * Tests AdvancedRecognitionComponent, the per-pitch sensitivity editor, against the fixture's
 * controller and its RecognitionPresetManager. A test takes a built-in preset or makes one with
 * userPreset(), opens the editor with open(), and changes it with move() and click(). It then
 * checks the editor's widgets, its working preset, the recogniser's per-note sensitivity and what
 * the manager stored. Only switched-on pitches are set by hand; expectSegments() checks that the
 * pitches between them follow straight lines. Slider values are the stored sensitivities times
 * 100, as 60 against 0.6.
 */
#include "recognition/GuitarRecognitionProcessor4.h"
#include "recognition/RecognitionPresetManager.h"
#include "support/LayoutCheck.h"
#include "ui/main/AdvancedControlComponent.h"
#include "ui/main/MainComponent.h"
#include "ui/sections/RecognitionComponent.h"
#include "ui/sections/SensitivitySlider.h"
#include "ui/vis/AdvancedRecognitionComponent.h"
#include "ui/vis/VisFixture.h"

namespace
{
class SensitivityEditor : public VisTest
{
protected:
    RecognitionPresetManager& presets() { return *f.controller->getRecognitionPresetManager(); }

    // getPresetNames fills factory and user names apart; index 0 of the factory list is the preset
    // every comparison with factory values uses.
    juce::String firstBuiltIn()
    {
        juce::StringArray factory, user;
        presets().getPresetNames(factory, user);
        return factory[0];
    }

    // A user preset copied from the first built-in one, stored and selected as the recognition section's
    // "New" leaves it; flags as given.
    RecognitionPreset userPreset(std::initializer_list<int> switchedOnPitches = {})
    {
        RecognitionPreset preset;
        presets().findPreset(firstBuiltIn(), preset);
        // Clearing builtIn gives a preset whose pitch sliders the editor unlocks, unlike the
        // built-in case below.
        preset.builtIn = false;
        preset.name = "My Setup 1";
        for (int i : switchedOnPitches)
            preset.noteSensitivityEnabled[(size_t)(preset.lowestNote + i)] = true;
        presets().storePreset(preset, true);
        // Selecting makes it current, which the cancel test later expects to stay so.
        presets().selectPreset(preset.name);
        return preset;
    }

    std::unique_ptr<AdvancedRecognitionComponent> open(const RecognitionPreset& preset)
    {
        // Sized 1100 by 600, the size the layout test's arithmetic assumes.
        auto editor = std::make_unique<AdvancedRecognitionComponent>(nullptr, f.controller.get(), preset);
        editor->setSize(1100, 600);
        pumpFor(20); // the master slider's asynchronous first notification
        return editor;
    }

    // A click as the framework delivers it, from the message loop.
    static void click(juce::Button& button)
    {
        // triggerClick posts the click rather than running it; the 10 ms pump lets the handler run
        // before click returns.
        button.triggerClick();
        pumpFor(10);
    }

    static void move(SensitivitySlider& slider, double value)
    {
        // Synchronous notification runs the editor's slider listeners before move returns, so
        // checks can follow at once.
        slider.getSlider().setValue(value, juce::sendNotificationSync);
    }

    static float value(AdvancedRecognitionComponent& e, int i)
    {
        return (float)e.getPitchSlider(i).getSlider().getValue();
    }

    float recogniserSensitivity(int note)
    {
        auto r = player().getRecognitionProcessor();
        auto* guitar = dynamic_cast<GuitarRecognitionProcessor4*>(r.get());
        // Gives -1 when the player's recogniser is not a GuitarRecognitionProcessor4.
        return guitar != nullptr ? guitar->getNoteSensitivity(note) : -1.0f;
    }

    // The curve of the 48 pitches lies on straight segments between these switched-on pitches.
    static void expectSegments(AdvancedRecognitionComponent& e, std::vector<int> anchors)
    {
        // Each consecutive pair of anchors bounds one segment; the anchors themselves are not
        // checked.
        for (size_t a = 0; a + 1 < anchors.size(); ++a)
        {
            const int from = anchors[a], to = anchors[a + 1];
            const float start = value(e, from), end = value(e, to);
            for (int k = from + 1; k < to; ++k)
            {
                // For anchors 0 at 10 and 47 at 57, pitch 10 expects 10 + 47 × 10 / 47 = 20.
                const float lineValue = start + (end - start) * (float)(k - from) / (float)(to - from);
                // Sliders keep whole values; the working curve keeps the exact line.
                EXPECT_NEAR(value(e, k), lineValue, 0.51f) << "pitch " << k;
                // The working preset is indexed by MIDI note and holds fractions, hence the offset
                // and the factor 100.
                const int note = e.getWorkingPreset().lowestNote + k;
                EXPECT_NEAR(e.getWorkingPreset().noteSensitivity[(size_t)note] * 100.0f, lineValue, 0.51f)
                    << "pitch " << k;
            }
        }
    }
};

TEST_F(SensitivityEditor, BuiltInPresetMovesOnlyItsMasterAndCloseStoresItUnderItsName)
{
    RecognitionPreset builtIn;
    presets().findPreset(firstBuiltIn(), builtIn);
    auto editor = open(builtIn);

    EXPECT_EQ(editor->getName(), "Sensitivity");
    EXPECT_EQ(editor->getCloseButton().getButtonText(), "Close");
    // A built-in preset offers neither Cancel nor defaults. All its pitch sliders are locked with
    // their toggles hidden, so only the master moves.
    EXPECT_EQ(editor->getCancelButton(), nullptr);
    EXPECT_EQ(editor->getDefaultsButton(), nullptr);
    for (int i = 0; i < AdvancedRecognitionComponent::pitchCount; ++i)
    {
        EXPECT_FALSE(editor->getPitchSlider(i).getSlider().isEnabled()) << i;
        EXPECT_FALSE(editor->getToggle(i).isVisible()) << i;
    }
    EXPECT_EQ(editor->getMasterSlider().getSlider().getValue(), 25.0);

    move(editor->getMasterSlider(), 60);
    click(editor->getCloseButton());
    pumpFor(20);
    RecognitionPreset stored;
    // Closing stores 60 as 0.6 under the built-in name, still marked built-in and still selected.
    ASSERT_TRUE(presets().findPreset(builtIn.name, stored));
    EXPECT_TRUE(stored.builtIn);
    EXPECT_FLOAT_EQ(stored.sensitivity, 0.6f);
    EXPECT_EQ(presets().getCurrentName(), builtIn.name);
}

TEST_F(SensitivityEditor, UserPresetOpensWithItsEndsOnAndTheRestOnTheLineBetweenThem)
{
    auto editor = open(userPreset());
    for (int i = 0; i < AdvancedRecognitionComponent::pitchCount; ++i)
    {
        // Only pitches 0 and 47 start switched on, enabled and labelled ON, and their toggles are
        // hidden so they cannot be switched off.
        const bool end = i == 0 || i == AdvancedRecognitionComponent::pitchCount - 1;
        EXPECT_EQ(editor->getPitchSlider(i).getSlider().isEnabled(), end) << i;
        EXPECT_EQ(editor->getToggle(i).isVisible(), !end) << i;
        EXPECT_EQ(editor->getToggle(i).getButtonText(), end ? "ON" : "OFF") << i;
    }
    // Opening stores the preset and writes its file once, with the ends switched on only in the editor.
    EXPECT_TRUE(
        f.controller->getUserFolder().findChildFiles(juce::File::findFiles, true, "My Setup 1*").size() == 1);

    // Moving an end redraws the whole line and reaches the recogniser, within 0.006 of the slider
    // value over 100.
    move(editor->getPitchSlider(0), 10);
    expectSegments(*editor, {0, 47});
    const int lowest = editor->getWorkingPreset().lowestNote;
    for (int i : {0, 10, 47})
        EXPECT_NEAR(recogniserSensitivity(lowest + i), value(*editor, i) / 100.0f, 0.006f) << i;
}

TEST_F(SensitivityEditor, SwitchingAPitchOnBendsTheLineAndOffStraightensItAgain)
{
    auto editor = open(userPreset());
    move(editor->getPitchSlider(0), 20);
    move(editor->getPitchSlider(47), 80);

    // Switching pitch 10 on unlocks its slider. Setting it to 90 splits the line into 0 to 10 and
    // 10 to 47.
    click(editor->getToggle(10));
    EXPECT_EQ(editor->getToggle(10).getButtonText(), "ON");
    EXPECT_TRUE(editor->getPitchSlider(10).getSlider().isEnabled());
    move(editor->getPitchSlider(10), 90);
    expectSegments(*editor, {0, 10, 47});
    EXPECT_EQ(value(*editor, 10), 90.0f);

    // Switching it off locks the slider again and the line runs straight from 0 to 47, ignoring
    // the 90.
    click(editor->getToggle(10));
    EXPECT_EQ(editor->getToggle(10).getButtonText(), "OFF");
    EXPECT_FALSE(editor->getPitchSlider(10).getSlider().isEnabled());
    expectSegments(*editor, {0, 47});
}

TEST_F(SensitivityEditor, DefaultValuesSwitchInnerPitchesToTheFactoryFlagsAndRedrawTheLine)
{
    auto editor = open(userPreset({5, 30}));
    move(editor->getMasterSlider(), 70);
    move(editor->getPitchSlider(5), 95);
    move(editor->getPitchSlider(0), 3);

    // After defaults, the master is back at 25 and every inner toggle is off, even 5, which was
    // on. The ends keep their flags and take the factory preset's end values.
    click(*editor->getDefaultsButton());
    RecognitionPreset factory;
    presets().findPreset(firstBuiltIn(), factory);
    EXPECT_EQ(editor->getMasterSlider().getSlider().getValue(), 25.0);
    EXPECT_FLOAT_EQ(editor->getWorkingPreset().sensitivity, 0.25f);
    for (int i = 1; i < 47; ++i)
        EXPECT_FALSE(editor->getToggle(i).getToggleState()) << i;
    EXPECT_TRUE(editor->getToggle(0).getToggleState());
    EXPECT_TRUE(editor->getToggle(47).getToggleState());
    EXPECT_NEAR(value(*editor, 0), factory.noteSensitivity[(size_t)factory.lowestNote] * 100.0f, 0.51f);
    EXPECT_NEAR(value(*editor, 47), factory.noteSensitivity[(size_t)factory.lowestNote + 47] * 100.0f, 0.51f);
    expectSegments(*editor, {0, 47});
}

TEST_F(SensitivityEditor, CancelRestoresTheOpeningValuesAndFlagsInRecogniserAndStore)
{
    const auto original = userPreset({12});
    auto editor = open(original);
    const int lowest = original.lowestNote;
    // Pitch 20 has no flag of its own; its recogniser value must move with the edits below and
    // return after Cancel.
    const float before = recogniserSensitivity(lowest + 20);

    click(editor->getToggle(12)); // off
    click(editor->getToggle(30)); // on
    move(editor->getPitchSlider(30), 99);
    move(editor->getMasterSlider(), 90);
    EXPECT_NE(recogniserSensitivity(lowest + 20), before);

    click(*editor->getCancelButton());
    RecognitionPreset stored;
    ASSERT_TRUE(presets().findPreset(original.name, stored));
    // Comparing toString output checks the stored preset against the one the editor opened with.
    EXPECT_EQ(stored.toString(), original.toString());
    EXPECT_TRUE(stored.noteSensitivityEnabled[(size_t)lowest + 12]);
    EXPECT_FALSE(stored.noteSensitivityEnabled[(size_t)lowest + 30]);
    EXPECT_NEAR(recogniserSensitivity(lowest + 20), before, 1e-6f);
    EXPECT_EQ(presets().getCurrentName(), original.name);
}

TEST_F(SensitivityEditor, SaveStoresTheEditedCurveAndFlags)
{
    const auto original = userPreset();
    auto editor = open(original);
    // Switching 24 on and setting it to 5 must store the flag and 0.05 at lowestNote + 24, with
    // the end flag kept on.
    click(editor->getToggle(24));
    move(editor->getPitchSlider(24), 5);
    click(editor->getCloseButton());
    RecognitionPreset stored;
    ASSERT_TRUE(presets().findPreset(original.name, stored));
    EXPECT_TRUE(stored.noteSensitivityEnabled[(size_t)original.lowestNote + 24]);
    EXPECT_TRUE(stored.noteSensitivityEnabled[(size_t)original.lowestNote]);
    EXPECT_NEAR(stored.noteSensitivity[(size_t)original.lowestNote + 24], 0.05f, 1e-6f);
}

TEST_F(SensitivityEditor, LayoutFollowsTheBanksAndSnapshotShowsEditedValues)
{
    auto editor = open(userPreset({8, 20, 33}));
    move(editor->getPitchSlider(0), 35);
    move(editor->getPitchSlider(8), 85);
    move(editor->getPitchSlider(20), 20);
    move(editor->getPitchSlider(33), 70);
    move(editor->getPitchSlider(47), 95);
    for (int note : {40, 47, 64})
        recognisedKeys().noteOn(1, note, 1.0f);
    pumpFor(80); // the note rows' timers

    // W = 1100: X0 = 69, cw = 1031 / 24 = 42, sw = 32, tw = 26, hh = (600 - 20 - 27 - 22) / 2 - 10 - 22 =
    // 233; a toggle is as wide as its pitch's column less 4, centred under its slider.
    EXPECT_EQ(editor->getPitchSlider(0).getBounds(), juce::Rectangle<int>(69 + 10, 27 + 32, 32, 233 - 27));
    // Toggle 1 is its 42-pixel column less 4 = 38 wide, at x = 118. Its centre, 118 + 19 = 137,
    // matches slider 1's centre at 121 + 16.
    EXPECT_EQ(editor->getToggle(1).getBounds(),
              juce::Rectangle<int>(69 + 10 + 42 - 3, 59 - 2 - 22 + 233, 38, 26));
    // Pitch 24 starts the second bank, one bank height (15 + 233 + 22) below slider 0's top.
    EXPECT_EQ(editor->getPitchSlider(24).getY(), 27 + 15 + 233 + 22 + 32);
    // Close sits 5 pixels in from the right edge (1100 - 100 - 5 = 995), below both banks.
    EXPECT_EQ(editor->getCloseButton().getBounds(),
              juce::Rectangle<int>(995, 27 + 2 * (15 + 233 + 22), 100, 22));
    // Nothing reaches past the editor or under another control, and every caption has room.
    EXPECT_EQ(LayoutCheck::describe(LayoutCheck::findings(*editor)), juce::String());
    writeSnapshot(snapshot(*editor));
    writeSnapshot(snapshot(*editor, 2.0f), "@2x");
}
TEST_F(SensitivityEditor, SetupOnTheAdvancedPageOpensTheEditorAndSaveReturnsToThePage)
{
    f.controller->getGlobalSettings().setValue("updatecheck", false);
    userPreset();
    MainComponent main(f.controller.get(), PageList::standard());
    main.setSize(952, 690);
    main.showPageMode(MainComponent::advancedMode);
    auto* page = dynamic_cast<AdvancedControlComponent*>(main.getCurrentPage());
    ASSERT_NE(page, nullptr);
    // The recognition section's setup button replaces the advanced page with the editor, opened on
    // the selected user preset.
    page->recognitionSection->setupButton->triggerClick();
    pumpFor(10);

    auto* editor = dynamic_cast<AdvancedRecognitionComponent*>(main.getCurrentPage());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(main.getEditorModeTab()->getButtonText(), "Sensitivity");
    EXPECT_EQ(editor->getWorkingPreset().name, "My Setup 1");
    move(editor->getMasterSlider(), 42);
    click(editor->getCloseButton());
    // Closing returns the main component to the advanced page and stores the master's 42 as 0.42.
    EXPECT_EQ(main.getPageMode(), MainComponent::advancedMode);
    RecognitionPreset stored;
    ASSERT_TRUE(presets().findPreset("My Setup 1", stored));
    EXPECT_FLOAT_EQ(stored.sensitivity, 0.42f);
}
} // namespace
