/*
 * Drives the advanced control page's MIDI learn overlay through button clicks, key presses and
 * controller messages fed into the controller's frame analysis. It checks the overlay's layout,
 * bindings, captions and rendering. SetUp opens the overlay by clicking the page's learn button
 * and looks it up among the page's children. TearDown deletes the page before the look and feel
 * the page draws from. Each test arms a setting, either directly on the controller or by clicking
 * its learn button. It then sends a controller message so the controller binds or drives that
 * setting, and reads the result back from both the controller and the overlay.
 */
#include "app/SettingInfo.h"
#include "ui/main/AdvancedControlComponent.h"
#include "ui/midilearn/MIDILearnComponent.h"
#include "ui/sections/MIDIBasicsComponent.h"
#include "ui/sections/MIDIPitchComponent.h"
#include "ui/sections/RecognitionComponent.h"
#include "ui/sections/SensitivitySlider.h"
#include "ui/toolkit/TNSlider.h"
#include "ui/vis/VisFixture.h"

namespace
{
class MidiLearnOverlay : public VisTest
{
protected:
    void SetUp() override
    {
        VisTest::SetUp(); // the look and feel first: the page's widgets draw from its archive
        page = std::make_unique<AdvancedControlComponent>(nullptr, f.controller.get());
        page->setSize(1280, 800);
        page->basicsSection->learnButton->triggerClick(); // the page lays the overlay over itself
        // Pumps the message loop so that work queued by the click runs before the overlay is
        // looked up.
        pumpFor(10);
        // The overlay is held in a SafePointer, which turns null once the overlay is deleted; the
        // close and replace tests rely on that.
        overlay = currentOverlay();
        ASSERT_NE(overlay, nullptr);
    }

    void TearDown() override
    {
        page.reset(); // deletes the overlay with it
        VisTest::TearDown();
    }

    // Scans only the page's direct children. More than one overlay fails the check, and the last
    // one found is returned; if there is none, the result is null.
    MIDILearnComponent* currentOverlay()
    {
        MIDILearnComponent* found = nullptr;
        int count = 0;
        for (auto* child : page->getChildren())
            if (auto* o = dynamic_cast<MIDILearnComponent*>(child))
            {
                found = o;
                ++count;
            }
        EXPECT_LE(count, 1);
        return found;
    }

    // A linear search by setting code. An unknown code throws, which fails the calling test
    // instead of returning a dangling reference.
    MIDILearnButton& button(int code)
    {
        for (auto& b : overlay->getLearnButtons())
            if (b->getCode() == code)
                return *b;
        throw std::runtime_error("no learn button");
    }

    // Pumps after the click so that handlers the click queued have run before any assertion.
    void click(juce::Button& b)
    {
        b.triggerClick();
        pumpFor(10);
    }

    // A controller message arriving in an analysed frame, as the engine's pump hands it over.
    void controllerMessage(int number, int value)
    {
        NoteState state;
        state.source = &player();
        // Channel 1, at sample offset 0 of the frame.
        state.midiIn.addEvent(juce::MidiMessage::controllerEvent(1, number, value), 0);
        f.controller->frameAnalysed(state);
    }

    // Maps c's bounds from its parent's space into the page's space. The overlay sits at the
    // page's origin and covers it, so overlay children compare directly against these rectangles.
    static juce::Rectangle<int> inPage(juce::Component& c, juce::Component& page)
    {
        return page.getLocalArea(c.getParentComponent(), c.getBounds());
    }

    std::unique_ptr<AdvancedControlComponent> page;
    juce::Component::SafePointer<MIDILearnComponent> overlay;
};

TEST_F(MidiLearnOverlay, TenButtonsCoverTheirControlsAndTheToggleTakesTheLearnButtonsPlace)
{
    // The buttons are kept in this order, not in code order: code 2 comes after codes 3, 4 and 5.
    const int order[] = {0, 1, 3, 4, 5, 2, 6, 7, 8, 9};
    ASSERT_EQ(overlay->getLearnButtons().size(), 10u);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(overlay->getLearnButtons()[i]->getCode(), order[i]);

    auto& sensitivity = *page->recognitionSection->sensitivitySlider;
    // The button overhangs its slider by one pixel on every side; a slider at (100, 200, 50, 20)
    // gives a button at (99, 199, 52, 22).
    EXPECT_EQ(button(SettingInfo::sensitivity).getBounds(), inPage(sensitivity, *page).expanded(1));
    auto& pitch = *page->pitchSection;
    // One button covers both pitch bend buttons, spanning the union of their rectangles.
    const auto bends = inPage(*pitch.disabledButton, *page).getUnion(inPage(*pitch.enabledButton, *page));
    EXPECT_EQ(button(SettingInfo::pitchBends).getBounds(), bends.expanded(1));
    EXPECT_EQ(button(SettingInfo::sensitivity).getName(), "midilearnbutton");

    auto& learn = *page->basicsSection->learnButton;
    // The close toggle sits exactly on the learn button, with the same text and switched on, so
    // the learn button seems to stay pressed.
    EXPECT_EQ(overlay->getCloseToggle().getBounds(), inPage(learn, *page));
    EXPECT_EQ(overlay->getCloseToggle().getButtonText(), learn.getButtonText());
    EXPECT_TRUE(overlay->getCloseToggle().getToggleState());

    // A covered control laid out again takes its button along.
    sensitivity.setTopLeftPosition(sensitivity.getX() + 7, sensitivity.getY() + 3);
    EXPECT_EQ(button(SettingInfo::sensitivity).getBounds(), inPage(sensitivity, *page).expanded(1));
}

TEST_F(MidiLearnOverlay, ArmingAnotherSettingKeepsTheFirstBindingAndTheNextControllerBindsTheArmedOne)
{
    f.controller->setLearnTarget(SettingInfo::sensitivity);
    // While a target is armed, the first controller number that arrives is bound to it.
    controllerMessage(12, 64);
    ASSERT_EQ(f.controller->getLearnedController(SettingInfo::sensitivity), 12);
    EXPECT_EQ(button(SettingInfo::sensitivity).getCaption(), "CC #12");

    // Clicking a bound button arms it again without dropping its binding yet.
    click(button(SettingInfo::sensitivity));
    EXPECT_EQ(button(SettingInfo::sensitivity).getCaption(), "Waiting for CC..");
    EXPECT_EQ(f.controller->getLearnTarget(), SettingInfo::sensitivity);
    click(button(SettingInfo::pitchShift));
    EXPECT_FALSE(button(SettingInfo::sensitivity).getToggleState());
    EXPECT_EQ(f.controller->getLearnedController(SettingInfo::sensitivity), 12); // switched off quietly
    EXPECT_EQ(overlay->getArmedButton(), &button(SettingInfo::pitchShift));
    EXPECT_EQ(f.controller->getLearnTarget(), SettingInfo::pitchShift);

    // Learning also applies the value: 127 gives a pitch shift of 24. The binding is stored in the
    // project as text, and learning is disarmed.
    controllerMessage(20, 127);
    EXPECT_EQ(f.controller->getLearnedController(SettingInfo::pitchShift), 20);
    EXPECT_EQ(f.controller->getProjectValue("pitch-shift-cc", {}), "20");
    EXPECT_EQ(f.controller->getPitchShift(), 24);
    EXPECT_FALSE(button(SettingInfo::pitchShift).getToggleState());
    EXPECT_EQ(f.controller->getLearnTarget(), SettingInfo::none);
    EXPECT_EQ(button(SettingInfo::pitchShift).getCaption(), "CC #20");

    controllerMessage(20, 0); // the binding drives the setting
    EXPECT_EQ(f.controller->getPitchShift(), -24);
}

TEST_F(MidiLearnOverlay, SwitchingTheArmedButtonOffByClickOrBackspaceRemovesTheBinding)
{
    // Runs twice, once switching off by click and once by key. Each pass binds sustain anew,
    // because the previous pass removed the binding.
    for (bool byKey : {false, true})
    {
        f.controller->setLearnTarget(SettingInfo::sustain);
        controllerMessage(30, 127);
        ASSERT_EQ(f.controller->getLearnedController(SettingInfo::sustain), 30);

        auto& sustain = button(SettingInfo::sustain);
        click(sustain);
        ASSERT_EQ(overlay->getArmedButton(), &sustain);
        if (byKey)
        {
            // Keys other than backspace are not consumed.
            EXPECT_FALSE(overlay->keyPressed(juce::KeyPress('a'), nullptr));
            EXPECT_TRUE(overlay->keyPressed(juce::KeyPress(juce::KeyPress::backspaceKey), nullptr));
        }
        else
            click(sustain);
        EXPECT_FALSE(sustain.getToggleState()) << byKey;
        EXPECT_EQ(overlay->getArmedButton(), nullptr);
        // -1 stands for no binding.
        EXPECT_EQ(f.controller->getLearnedController(SettingInfo::sustain), -1) << byKey;
        EXPECT_EQ(f.controller->getLearnTarget(), SettingInfo::none);
        EXPECT_EQ(sustain.getCaption(), "Not Assigned");
    }
    EXPECT_FALSE(overlay->keyPressed(juce::KeyPress(juce::KeyPress::backspaceKey), nullptr)); // nothing armed
}

TEST_F(MidiLearnOverlay, ControllerTakenByAnotherSettingLeavesTheFirstButtonUnassigned)
{
    f.controller->setLearnTarget(SettingInfo::instrumentGain);
    controllerMessage(20, 100);
    EXPECT_EQ(button(SettingInfo::instrumentGain).getCaption(), "CC #20");
    // Arms the effect gain by click; the same controller number then moves to it.
    click(button(SettingInfo::effectGain));
    controllerMessage(20, 50);
    EXPECT_EQ(button(SettingInfo::instrumentGain).getCaption(), "Not Assigned");
    EXPECT_EQ(button(SettingInfo::effectGain).getCaption(), "CC #20");
}

TEST_F(MidiLearnOverlay, CoversTheWholePageAndASecondRequestReplacesIt)
{
    EXPECT_EQ(overlay->getBounds(), page->getLocalBounds());
    page->setSize(1200, 900);
    EXPECT_EQ(overlay->getBounds(), page->getLocalBounds());
    // Asking for the overlay again deletes the old one; currentOverlay's count check confirms that
    // a single new one is in place.
    page->showMidiLearn();
    EXPECT_EQ(overlay.getComponent(), nullptr);
    EXPECT_NE(currentOverlay(), nullptr);
}

TEST_F(MidiLearnOverlay, ClosingWhileArmedLeavesLearningArmed)
{
    click(button(SettingInfo::midiVelocity));
    // Closing deletes the overlay but leaves the controller's learn target untouched, so the next
    // controller message still binds.
    click(overlay->getCloseToggle());
    EXPECT_EQ(overlay.getComponent(), nullptr);
    EXPECT_EQ(currentOverlay(), nullptr);
    page->setSize(1000, 700); // the page has forgotten the overlay
    EXPECT_EQ(f.controller->getLearnTarget(), SettingInfo::midiVelocity);
    controllerMessage(44, 127);
    EXPECT_EQ(f.controller->getLearnedController(SettingInfo::midiVelocity), 44);
}

TEST_F(MidiLearnOverlay, SnapshotOverTheAdvancedPage)
{
    f.controller->setLearnTarget(SettingInfo::sensitivity);
    controllerMessage(7, 64);
    f.controller->setLearnTarget(SettingInfo::pitchBends);
    controllerMessage(21, 127);
    // Two bound settings plus one armed setting, so that all three button states appear in the
    // snapshot.
    click(button(SettingInfo::pitchShift));
    auto image = snapshot(*page);
    writeSnapshot(image);
    // The same page rendered at twice the scale, written under a separate suffix.
    writeSnapshot(snapshot(*page, 2.0f), "@2x");
    // The armed button is green.
    const auto armed = button(SettingInfo::pitchShift).getBounds();
    // Probes six pixels in from the left edge, so the sample falls inside the fill rather than on
    // the border.
    const auto fill = probe(image, armed.getX() + 6, armed.getCentreY());
    // Green must exceed both red and blue by more than 60.
    EXPECT_GT(fill.getGreen(), fill.getRed() + 60);
    EXPECT_GT(fill.getGreen(), fill.getBlue() + 60);
}

// A learn button hides the control it covers completely, so that only its own caption is read, and it
// stands out clearly from the darkened page around it.
TEST_F(MidiLearnOverlay, LearnButtonsHideTheirControlsAndStandOutFromThePage)
{
    auto& shift = button(SettingInfo::pitchShift);
    // The inside of the button, three pixels in from each edge, so that only the button's fill and
    // caption are compared.
    const auto area = shift.getBounds().reduced(3);
    auto* slider = &page->pitchSection->shiftSlider->slider;
    // dontSendNotification changes only what the slider draws, not the controller's pitch shift.
    slider->setValue(-24.0, juce::dontSendNotification);
    const auto low = snapshot(*page).getClippedImage(area);
    slider->setValue(17.0, juce::dontSendNotification);
    const auto high = snapshot(*page).getClippedImage(area);
    int differing = 0;
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            differing += low.getPixelAt(x, y) == high.getPixelAt(x, y) ? 0 : 1;
    EXPECT_EQ(differing, 0) << "the covered slider's value shows through";

    const auto image = snapshot(*page);
    const auto fill = probe(image, shift.getX() + 6, shift.getY() + 5);
    // Samples the page just outside the button's lower-left corner.
    const auto around = probe(image, shift.getX() - 3, shift.getBottom() + 2);
    EXPECT_GE(contrast(fill, around), 3.0)
        << fill.toDisplayString(true) << " on " << around.toDisplayString(true);
}
} // namespace
