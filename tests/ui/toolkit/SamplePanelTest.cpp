/*
 * Builds one settings-style panel holding each widget of the toolkit, draws it at 1x and 2x, saves
 * both images and probes pixels at places its own layout sets. The panel's constructor makes and
 * configures every widget: most come from TNComponent's add helpers and are handed to unique_ptr
 * members by reset, while the meter slider, plain toggles, knobs, CPU meter, tooltip line and
 * maker's logo are made directly and shown with addAndMakeVisible. resized stacks labelled rows, a
 * row of buttons, toggles and knobs, then text fields, and gives the bottom 34 pixels to the
 * tooltip line. A PointedAt source keeps the test-note button under the tooltip line's mouse, so
 * the test can wait for a tip before drawing.
 */
#include "ui/toolkit/QVLogoComponent.h"
#include "ui/toolkit/ScalableSVG.h"
#include "ui/toolkit/TNCPUUsageCompoenent.h"
#include "ui/toolkit/TNHeaderComponent.h"
#include "ui/toolkit/TNList.h"
#include "ui/toolkit/TNMeterSlider.h"
#include "ui/toolkit/TNSlider.h"
#include "ui/toolkit/ToolkitFixture.h"
#include "ui/toolkit/TooltipComponent.h"

namespace
{
// Tooltip source that reports target as under the mouse, the window in front and no button held,
// so the tooltip line shows target's tip with no real mouse.
struct PointedAt : TooltipComponent::Source
{
    // Null until the panel points it at the test-note button.
    juce::Component* target = nullptr;
    juce::Component* componentUnderMouse() override { return target; }
    bool isForeground(juce::Component&) override { return true; }
    bool isAnyMouseButtonDown() override { return false; }
};

// One of every widget of the toolkit, laid out like a settings section of the program.
class SamplePanel : public TNComponent, public TNHeaderListener
{
public:
    explicit SamplePanel(ResourceArchive* archive) : TNComponent(archive)
    {
        header.reset(addHeader("Recognition", this));
        polyphonyLabel.reset(addLabel("Polyphony"));
        // Range 1 to 10 in steps of 1, set to 5.
        polyphony.reset(addSlider(nullptr, 1, 10, 1, "How many notes may sound at once"));
        polyphony->slider.setValue(5);
        sensitivityLabel.reset(addLabel("Sensitivity"));
        sensitivity = std::make_unique<TNMeterSlider>(archive, nullptr);
        sensitivity->innerSlider.setValue(64);
        // A level of 0.48 is well above 0.05, under which SmallWidgetsTest finds the meter bar
        // left grey, so the bar is drawn.
        sensitivity->level = 0.48f;
        addAndMakeVisible(*sensitivity);
        disabledLabel.reset(addLabel("Bend range"));
        disabled.reset(addSlider(nullptr, 0, 12, 1, {}));
        disabled->slider.setValue(2);
        disabled->setEnabled(false);

        instrumentLabel.reset(addLabel("Instrument"));
        instrument.reset(addList(nullptr, "The instrument that plays the recognised notes"));
        // The second argument is the first item's id, so ids run 1 to 4 and index 1 selects
        // Electric Piano.
        instrument->addItemList({"Grand Piano", "Electric Piano", "JX10 Synth", "DX10 Synth"}, 1);
        instrument->setSelectedItemIndex(1, false);
        presetLabel.reset(addLabel("Preset"));
        preset.reset(addSelectionList(nullptr));
        for (auto [text, id] : {std::pair{"Clean Electric", 1}, std::pair{"Steel Acoustic", 2}})
            preset->addItem(text, id);
        preset->setSelectedItemIndex(0, false);

        testNote.reset(addTextButton(nullptr, "Test Note", "Plays a test note on the instrument"));
        start.reset(addTextButton(nullptr, "Start", {}));
        // Start gets its own green fill, apart from the theme.
        start->setColour(juce::TextButton::buttonColourId, juce::Colour(0xff008000));
        sustain.reset(addToggleButton(nullptr, "Sustain", {}));
        // Sustain is on, so the test can probe its lit colour.
        sustain->setToggleState(true, juce::dontSendNotification);
        essentials.reset(addRadioButton(nullptr, "Essentials", {}));
        advanced.reset(addRadioButton(nullptr, "Advanced", {}));
        advanced->setToggleState(true, juce::dontSendNotification);

        bends = std::make_unique<juce::ToggleButton>("Pitch bends");
        bends->setToggleState(true, juce::dontSendNotification);
        addAndMakeVisible(*bends);
        velocity = std::make_unique<juce::ToggleButton>("Velocity");
        addAndMakeVisible(*velocity);
        // Both knobs share this setup through pointers to their members; hence the double
        // dereference when adding them.
        for (auto* knob : {&gain, &pan})
        {
            *knob = std::make_unique<juce::Slider>(juce::Slider::RotaryHorizontalVerticalDrag,
                                                   juce::Slider::NoTextBox);
            (*knob)->setRange(0.0, 1.0);
            (*knob)->setColour(juce::Slider::rotarySliderFillColourId, accentColour);
            (*knob)->setColour(juce::Slider::rotarySliderOutlineColourId, juce::Colour(0xff333333));
            addAndMakeVisible(**knob);
        }
        gain->setValue(0.7);
        pan->setValue(0.35);

        link.reset(addHyperlink(nullptr, "Open the user guide", {}));
        warning.reset(addImage(archive->loadImage("Warning"), "Warning"));
        notes.reset(
            addTextEditor("Play single notes cleanly near the bridge pickup. Tonverra follows bends and "
                          "slides and sends them as pitch-bend messages.",
                          15, {}, true, true));
        name.reset(addTextEditor("My project", 15, {}, true, false));

        // The load function always returns 0.62; update reads it once so the meter shows a load
        // before its first paint.
        cpu = std::make_unique<TNCPUUsageCompoenent>(archive, "Tonverra", [] { return 0.62f; });
        cpu->update();
        addAndMakeVisible(*cpu);

        auto pointer = std::make_unique<PointedAt>();
        pointer->target = testNote.get();
        // The tooltip line takes ownership of the source.
        tooltip = std::make_unique<TooltipComponent>(std::move(pointer));
        addAndMakeVisible(*tooltip);

        logo.reset(addScalableSVG("logo"));
        maker = std::make_unique<QVLogoComponent>(archive, [] {});
        addAndMakeVisible(*maker);
        // Setting the size lays the children out through resized; 640 is the width the test checks
        // at 1x.
        setSize(640, 470);
    }

    void helpButtonClicked() override {}

    // The test probes the grey fill at (600, 400), clear of every widget and above the bottom
    // strip.
    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colour(0xffc8c8c8));
        g.setColour(juce::Colour(0xff333333));
        // The dark strip lies under the tooltip line, which resized gives the same bottom 34
        // pixels.
        g.fillRect(getLocalBounds().removeFromBottom(34));
    }

    void resized() override
    {
        header->setBounds(0, 0, getWidth(), 27);
        const int labelWidth = 130, rowHeight = 27, left = 12, fieldX = 150, fieldWidth = 300;
        int y = 36;
        // Each row puts its label at x 12 and its field at x 150, then moves down 27: the five
        // rows start at y 36, 63, 90, 117 and 144, leaving y at 171.
        auto row = [&](juce::Component& label, juce::Component& field)
        {
            label.setBounds(left, y, labelWidth, 22);
            field.setBounds(fieldX, y, fieldWidth, 22);
            y += rowHeight;
        };
        row(*polyphonyLabel, *polyphony);
        row(*sensitivityLabel, *sensitivity);
        row(*disabledLabel, *disabled);
        row(*instrumentLabel, *instrument);
        row(*presetLabel, *preset);

        // The buttons sit at y 177, at x 12, 130, 248, 366 and 484, each 110 wide with 8 between;
        // the last ends at 594, inside 640.
        y += 6;
        int x = left;
        for (auto* button : {testNote.get(), start.get(), sustain.get(), essentials.get(), advanced.get()})
        {
            button->setBounds(x, y, 110, 27);
            x += 118;
        }
        // Toggles at y 217 and 245; the gain knob and the smaller pan knob, warning icon and link
        // sit beside them.
        y += 40;
        bends->setBounds(left, y, 150, 24);
        velocity->setBounds(left, y + 28, 150, 24);
        gain->setBounds(180, y, 56, 56);
        pan->setBounds(250, y + 16, 24, 24);
        warning->setBounds(300, y + 18, 20, 20);
        link->setBounds(334, y + 16, 160, 24);
        // Text fields at y 287; the CPU meter goes under the name field at y 323.
        y += 70;
        notes->setBounds(left, y, 300, 64);
        name->setBounds(330, y, 200, 24);
        cpu->setBounds(330, y + 36, 180, 20);

        logo->setTopLeftPosition(470, 34);
        logo->setWidthKeepingAspect(160.0f);
        maker->setBounds(480, 140, 150, 34);
        // The tooltip line takes y 436 to 470.
        tooltip->setBounds(0, getHeight() - 34, getWidth(), 34);
    }

    std::unique_ptr<TNHeaderComponent> header;
    std::unique_ptr<juce::Label> polyphonyLabel, sensitivityLabel, disabledLabel, instrumentLabel,
        presetLabel;
    std::unique_ptr<TNSlider> polyphony, disabled;
    std::unique_ptr<TNMeterSlider> sensitivity;
    std::unique_ptr<TNList> instrument;
    std::unique_ptr<TNSelectionList> preset;
    std::unique_ptr<juce::TextButton> testNote, start, sustain, essentials, advanced;
    std::unique_ptr<juce::ToggleButton> bends, velocity;
    std::unique_ptr<juce::Slider> gain, pan;
    std::unique_ptr<juce::HyperlinkButton> link;
    std::unique_ptr<juce::ImageComponent> warning;
    std::unique_ptr<juce::TextEditor> notes, name;
    std::unique_ptr<TNCPUUsageCompoenent> cpu;
    std::unique_ptr<TooltipComponent> tooltip;
    std::unique_ptr<ScalableSVG> logo;
    std::unique_ptr<QVLogoComponent> maker;
};
} // namespace

// The fixture makes the archive and look and feel the default for the test.
class SamplePanelTest : public ToolkitTest
{
};

// The panel drawn at 1x and 2x into build/artefacts/screens, with probes at the places its layout gives.
TEST_F(SamplePanelTest, OneOfEveryWidget)
{
    SamplePanel panel(&archive);
    // Draws only once the tooltip line shows the test-note button's tip, waiting at most 3000.
    ASSERT_TRUE(pumpUntil([&] { return panel.tooltip->getTipText().isNotEmpty(); }, 3000));
    snapshot(panel); // the sliders drop their text boxes at their first paint

    for (float scale : {1.0f, 2.0f})
    {
        auto image = snapshot(panel, scale);
        // 640 at 1x and 1280 at 2x; probe takes panel coordinates with the scale.
        ASSERT_EQ(image.getWidth(), juce::roundToInt(640 * scale));
        writeSnapshot(image, scale == 1.0f ? "@1x" : "@2x");

        EXPECT_TRUE(closeColours(probe(image, 600, 400, scale), juce::Colour(0xffc8c8c8), 2));
        const auto headerColour = probe(image, 300, 13, scale);
        // The header bar is themed red-leaning: its red must exceed its green by more than 30.
        EXPECT_GT(headerColour.getRed(), headerColour.getGreen() + 30);
        const auto sustainColour =
            probe(image, panel.sustain->getX() + 6, panel.sustain->getBottom() - 6, scale);
        EXPECT_GT(sustainColour.getRed(), sustainColour.getGreen() + 30) << "a toggle that is on is lit";
        const auto idle = probe(image, panel.testNote->getX() + 6, panel.testNote->getBottom() - 6, scale);
        // Probed at (18, 198): red and green within 6 of each other read as grey.
        EXPECT_LT(std::abs(idle.getRed() - idle.getGreen()), 6) << "an idle button is grey";
    }
}
