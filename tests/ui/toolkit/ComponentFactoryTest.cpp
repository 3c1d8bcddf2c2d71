/*
 * Checks that TNComponent's factory calls give widgets ready to use: each call adds the widget as
 * a visible child of the panel, in the order of the calls, styled with the program's fonts and
 * colours and wired to the listener passed in. The tests hold each returned widget in a
 * unique_ptr, so it is deleted at the end of its test while the fixture's panel outlives it.
 * Clicks from triggerClick arrive asynchronously, which is why the tests pump the message loop
 * before counting them.
 */
#include "ui/toolkit/ScalableSVG.h"
#include "ui/toolkit/TNHeaderComponent.h"
#include "ui/toolkit/TNList.h"
#include "ui/toolkit/TNSlider.h"
#include "ui/toolkit/ToolkitFixture.h"

namespace
{
// The struct only takes TNComponent's constructors, so the tests can make a plain instance to call
// the factory on.
struct Panel : TNComponent
{
    using TNComponent::TNComponent;
};

// Counts every click from any button it listens to; one instance can be shared by several buttons.
struct Clicks : juce::Button::Listener
{
    int count = 0;
    void buttonClicked(juce::Button*) override { ++count; }
};
} // namespace

class ComponentFactoryTest : public ToolkitTest
{
protected:
    // Built on the fixture's archive, which also supplies drawings and the second panel in the
    // numbering test.
    Panel panel{&archive};
};

TEST_F(ComponentFactoryTest, EveryWidgetIsAVisibleChildOnTop)
{
    std::unique_ptr<juce::Label> label(panel.addLabel("Polyphony"));
    std::unique_ptr<juce::TextButton> button(panel.addTextButton(nullptr, "Test", "tip"));
    std::unique_ptr<TNSlider> slider(panel.addSlider(nullptr, 0, 10, 1, "slide"));
    std::unique_ptr<ScalableSVG> logo(panel.addScalableSVG("logo"));
    // Four add calls give four children, first added first.
    ASSERT_EQ(panel.getNumChildComponents(), 4);
    EXPECT_EQ(panel.getChildComponent(0), label.get());
    EXPECT_EQ(panel.getChildComponent(3), logo.get());
    for (auto* child : panel.getChildren())
        EXPECT_TRUE(child->isVisible());
    // The logo gets a non-zero width from the factory itself, without any setSize.
    EXPECT_GT(logo->getWidth(), 0);
}

TEST_F(ComponentFactoryTest, LabelsAndEditorsCarryTheProgramsFonts)
{
    std::unique_ptr<juce::Label> label(panel.addLabel("Polyphony"));
    EXPECT_EQ(label->getFont().getTypefaceName(), "bebas");
    EXPECT_EQ(label->getFont().getHeight(), 30.0f);
    EXPECT_EQ(label->findColour(juce::Label::textColourId).getARGB(), 0xff555555u);
    EXPECT_EQ(label->getJustificationType().getFlags(), 32);
    EXPECT_EQ(label->getName(), "");

    // A font size of 0 still gives a font 0.1 high rather than an empty one.
    std::unique_ptr<juce::TextEditor> zero(panel.addTextEditor("text", 0, "tip", true, false));
    EXPECT_EQ(zero->getFont().getHeight(), 0.1f);
    EXPECT_EQ(zero->getFont().getTypefaceName(), "sergoe");
    EXPECT_FALSE(zero->isMultiLine());
    EXPECT_EQ(zero->getText(), "text");

    std::unique_ptr<juce::TextEditor> notes(panel.addTextEditor("a b c", 14, "tip", false, true));
    EXPECT_TRUE(notes->isMultiLine());
    EXPECT_FALSE(notes->isEnabled());
    EXPECT_EQ(notes->getFont().getHeight(), 14.0f);
    EXPECT_EQ(notes->getTooltip(), "tip");

    // A label's text fills its height, whatever its font says.
    label->setColour(juce::Label::textColourId, juce::Colours::black);
    // The snapshot is on white, and the rows holding dark pixels give the ink's height. top starts
    // at height and bottom at -1, so an empty image yields a span of 0 and fails. For 12 px the
    // ink must span more than 6.6 rows, so at least 7; for 40 px, more than 22.
    for (int height : {12, 40})
    {
        label->setSize(300, height);
        auto image = snapshot(*label, 1.0f, juce::Colours::white);
        int top = height, bottom = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < 300; ++x)
                if (image.getPixelAt(x, y).getBrightness() < 0.5f)
                {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        EXPECT_GT(bottom - top + 1, height * 0.55) << "capitals fill most of a " << height << " high label";
    }
}

TEST_F(ComponentFactoryTest, ButtonsToggleAndGroupAsAsked)
{
    Clicks clicks;
    std::unique_ptr<juce::TextButton> plain(panel.addTextButton(nullptr, "Plain", "tip"));
    // A plain text button must not toggle when clicked.
    plain->triggerClick();
    pumpFor(20);
    EXPECT_FALSE(plain->getToggleState());
    EXPECT_EQ(plain->getTooltip(), "tip");

    std::unique_ptr<juce::TextButton> toggle(panel.addToggleButton(&clicks, "Toggle", {}));
    toggle->triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return clicks.count == 1; }, 1000));
    EXPECT_TRUE(toggle->getToggleState());

    // Both radio buttons get group 1, so turning b on clears a even without notifications.
    std::unique_ptr<juce::TextButton> a(panel.addRadioButton(&clicks, "Essentials", {}));
    std::unique_ptr<juce::TextButton> b(panel.addRadioButton(&clicks, "Advanced", {}));
    EXPECT_EQ(a->getRadioGroupId(), 1);
    a->setToggleState(true, juce::dontSendNotification);
    b->setToggleState(true, juce::dontSendNotification);
    EXPECT_FALSE(a->getToggleState());

    // A hyperlink made with no URL still reports its click. The count reaches 2 because the toggle
    // above used the same listener.
    std::unique_ptr<juce::HyperlinkButton> link(panel.addHyperlink(&clicks, "Manual", "Opens the manual"));
    EXPECT_EQ(link->getURL().toString(false), "");
    link->triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return clicks.count == 2; }, 1000));
}

TEST_F(ComponentFactoryTest, DrawableButtonsAreNumberedAcrossThePanels)
{
    auto drawing = archive.loadSVG("helpclose");
    Panel other(&archive);
    std::unique_ptr<juce::DrawableButton> first(panel.addDrawableButton(nullptr, drawing.get(), "close"));
    std::unique_ptr<juce::DrawableButton> second(other.addDrawableButton(nullptr, drawing.get(), {}));
    std::unique_ptr<juce::DrawableButton> third(panel.addDrawableButton(nullptr, drawing.get(), {}));
    // The number is read off the first button's name. The counter runs across both panels, so the
    // next two buttons take n + 1 and n + 2 whichever panel they are on.
    const int n = first->getName().fromFirstOccurrenceOf("DrawableButton", false, false).getIntValue();
    EXPECT_TRUE(first->getName().startsWith("DrawableButton"));
    EXPECT_GE(n, 1);
    EXPECT_EQ(second->getName(), "DrawableButton" + juce::String(n + 1));
    EXPECT_EQ(third->getName(), "DrawableButton" + juce::String(n + 2));
    EXPECT_EQ(first->getStyle(), juce::DrawableButton::ImageStretched);
    EXPECT_NE(first->getNormalImage(), drawing.get()) << "the button keeps its own copy";
}

TEST_F(ComponentFactoryTest, SlidersListsAndHeadersComeReadyToUse)
{
    struct Values : juce::Slider::Listener
    {
        int changes = 0;
        void sliderValueChanged(juce::Slider*) override { ++changes; }
    } values;
    // The slider carries the range, interval and tooltip passed in, and its listener fires once
    // after the set value is delivered.
    std::unique_ptr<TNSlider> slider(panel.addSlider(&values, 1, 12, 1, "Bend range"));
    EXPECT_EQ(slider->slider.getMinimum(), 1.0);
    EXPECT_EQ(slider->slider.getMaximum(), 12.0);
    EXPECT_EQ(slider->slider.getInterval(), 1.0);
    EXPECT_EQ(slider->slider.getTooltip(), "Bend range");
    EXPECT_EQ(slider->slider.findColour(juce::Slider::backgroundColourId).getARGB(), 0xff808080u);
    slider->slider.setValue(5.0);
    EXPECT_TRUE(pumpUntil([&] { return values.changes == 1; }, 1000));

    std::unique_ptr<TNHeaderComponent> header(panel.addHeader("MIDI Output", nullptr));
    // Passing no help target gives a header with no help button.
    EXPECT_EQ(header->getHelpButton(), nullptr);

    // The free addComboBox makes panel the box's parent.
    std::unique_ptr<juce::ComboBox> box(addComboBox(panel, nullptr, "choose"));
    EXPECT_EQ(box->findColour(juce::ComboBox::textColourId).getARGB(), 0xffffffffu);
    EXPECT_FALSE(box->isOpaque());
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->getParentComponent(), &panel);
}
