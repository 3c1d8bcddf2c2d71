// The layout check on small panels made for it: each kind of finding, and what it leaves alone.
#include "support/LayoutCheck.h"
#include "ui/toolkit/LayoutIntent.h"
#include "ui/toolkit/TNLabel.h"
#include "ui/toolkit/ToolkitFixture.h"

namespace
{
// Fixture with a 300 x 200 panel; found() gives the layout check's findings as text, empty when
// there are none.
class LayoutCheckTest : public ToolkitTest
{
protected:
    LayoutCheckTest() { panel.setSize(300, 200); }

    // Sets the bounds, shows the widget on the panel and keeps ownership in owned. The returned
    // reference stays valid because the widget is on the heap.
    template <typename T> T& add(std::unique_ptr<T> c, juce::Rectangle<int> bounds)
    {
        auto& added = *c;
        added.setBounds(bounds);
        panel.addAndMakeVisible(added);
        owned.push_back(std::move(c));
        return added;
    }

    juce::Label& label(const juce::String& text, juce::Rectangle<int> bounds)
    {
        return add(std::make_unique<juce::Label>(juce::String(), text), bounds);
    }

    juce::String found() { return LayoutCheck::describe(LayoutCheck::findings(panel)); }

    juce::Component panel;
    // Declared after panel, so the widgets are destroyed first and leave the panel before it goes.
    std::vector<std::unique_ptr<juce::Component>> owned;
};
} // namespace

TEST_F(LayoutCheckTest, AWellLaidOutPanelHasNoFindings)
{
    label("Sensitivity", {4, 4, 140, 22});
    add(std::make_unique<juce::TextButton>("Setup"), {150, 4, 120, 22});
    add(std::make_unique<juce::Slider>(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox),
        {150, 31, 140, 22})
        .setRange(1.0, 9.0, 1.0);
    EXPECT_EQ(found(), juce::String());
}

TEST_F(LayoutCheckTest, ChildReachingPastItsParentIsCutOff)
{
    label("Sensitivity", {200, 4, 140, 22});
    // 200 + 140 reaches 340, past the panel's 300, so 40 px of width are cut and no height.
    EXPECT_TRUE(found().contains("label \"Sensitivity\" is cut off: 40 x 0 px")) << found();
}

TEST_F(LayoutCheckTest, ChildReachingPastAGrandparentsVisibleAreaIsCutOff)
{
    // The holder spans y 100 to 300 in a 200-high panel, so 100 of its 200 rows are outside.
    // Moving it to 0 clears the finding.
    auto& holder = add(std::make_unique<juce::Component>(), {0, 100, 300, 200}); // its lower half is outside
    auto inner = std::make_unique<juce::Label>(juce::String(), "Panic");
    holder.addAndMakeVisible(*inner);
    inner->setBounds(4, 4, 100, 22);
    EXPECT_TRUE(found().contains("is cut off: 0 x 100 px of 300 x 200")) << found();
    holder.setBounds(0, 0, 300, 200);
    EXPECT_EQ(found(), juce::String());
}

TEST_F(LayoutCheckTest, SiblingsThatOverlapAreFoundUnlessOneIsMeantToLieOver)
{
    label("Pitch Bend / Range", {4, 4, 240, 22});
    auto& toggle = add(std::make_unique<juce::TextButton>("Off"), {210, 4, 40, 22});
    // The label spans x 4 to 244 and the button 210 to 250, so they overlap by 244 - 210 = 34 px
    // over the full 22 rows.
    EXPECT_TRUE(found().contains("label \"Pitch Bend / Range\" and button \"Off\" overlap by 34 x 22 px"))
        << found();

    toggle.setVisible(false); // hidden controls cover nothing
    EXPECT_EQ(found(), juce::String());
    toggle.setVisible(true);
    auto& overlay = add(std::make_unique<juce::Component>(), panel.getLocalBounds());
    LayoutIntent::setLiesOverSiblings(overlay);
    // At x 250 the toggle clears the label's 244. The full-panel overlay is excused by its mark.
    toggle.setTopLeftPosition(250, 4);
    EXPECT_EQ(found(), juce::String()) << "an overlay lies over everything on purpose";
}

TEST_F(LayoutCheckTest, TextMustFitUnlessTheTooltipCarriesItWhole)
{
    // 60 px is too narrow for the text, and a tooltip holding the whole text excuses it.
    auto& cut = label("Defined by instrument", {4, 4, 60, 22});
    EXPECT_TRUE(found().contains("label \"Defined by instrument\" is cut")) << found();
    cut.setTooltip("Defined by instrument");
    EXPECT_EQ(found(), juce::String());

    // The program's choice lists carry a chosen item that is too long in their tooltip.
    auto& box = add(std::make_unique<juce::ComboBox>(), {4, 40, 60, 22});
    box.setTooltip("Select tuning");
    box.addItem("Standard  (E2 to D#6)", 1);
    box.setSelectedId(1);
    EXPECT_EQ(found(), juce::String());
    juce::Label* shown = nullptr;
    // Looks for a label among the box's children, the one the box shows its text in.
    for (auto* child : box.getChildren())
        if (auto* l = dynamic_cast<juce::Label*>(child))
            shown = l;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(dynamic_cast<TNLabel&>(*shown).getShownHint(),
              juce::CharPointer_UTF8("Standard  (E2 to D#6) \xe2\x80\x94 Select tuning"));
    box.setSize(300, 22);
    EXPECT_EQ(dynamic_cast<TNLabel&>(*shown).getShownHint(), "Select tuning") << "whole in a box wide enough";
}

TEST_F(LayoutCheckTest, CaptionsNeedAirAtBothEnds)
{
    auto& button = add(std::make_unique<juce::TextButton>("Monophonic"), {4, 4, 200, 22});
    EXPECT_EQ(found(), juce::String());
    // The caption's width is measured with the look-and-feel's font at 22 high. Two extra pixels
    // leave almost no margin, which the check reports as crammed.
    const int caption =
        (int)std::ceil(lookAndFeel.getTextButtonFont(button, 22).getStringWidthFloat(button.getButtonText()));
    button.setSize(caption + 2, 22);
    EXPECT_TRUE(found().contains("button \"Monophonic\" is crammed")) << found();
}

namespace
{
// Draws every thumb as a square as high as the slider, with the value at that height.
struct SquareThumbs : TNLookAndFeel
{
    using TNLookAndFeel::TNLookAndFeel;
    // Each thumb is a height x height square centred on the value's position, and the value's font
    // is as tall as the slider, so wider values soon overflow the thumb.
    juce::Rectangle<int> getThumbBounds(juce::Slider&, int, int y, int, int height, float pos) override
    {
        return {(int)pos - height / 2, y, height, height};
    }
    juce::Font getThumbFont(juce::Slider& s) override { return juce::Font((float)s.getHeight()); }
};
} // namespace

TEST_F(LayoutCheckTest, EverySliderValueMustFitTheThumb)
{
    SquareThumbs squares(&archive);
    auto& slider =
        add(std::make_unique<juce::Slider>(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox),
            {4, 4, 200, 22});
    slider.setLookAndFeel(&squares);
    slider.setRange(1.0, 9.0, 1.0);
    // Single digits from 1 to 9 fit the 22 px thumb.
    EXPECT_EQ(found(), juce::String());
    // Found for the widest value of the range, whatever value is shown now.
    slider.setRange(-100.0, 5.0, 1.0);
    slider.setValue(0.0);
    EXPECT_TRUE(found().contains("slider cuts its value \"-100\"")) << found();
    // The slider lives in owned past this test body, while squares dies at its end, so the
    // look-and-feel is reset first.
    slider.setLookAndFeel(nullptr);
}

TEST_F(LayoutCheckTest, ALayersControlsKeepClearOfTheLayersSiblings)
{
    label("Sample rate", {4, 4, 140, 22});
    auto& layer = add(std::make_unique<juce::Component>(), panel.getLocalBounds());
    // The layer covers the whole panel, but only its children are checked against the layer's
    // siblings.
    LayoutIntent::setLayer(layer);
    juce::ImageComponent warning;
    layer.addAndMakeVisible(warning);
    warning.setBounds(130, 4, 20, 20);
    // The label spans x 4 to 144 and the image 130 to 150, a 14 px overlap, and 20 shared rows
    // from y 4 to 24.
    EXPECT_TRUE(found().contains("label \"Sample rate\" and image overlap by 14 x 20 px")) << found();
    warning.setTopLeftPosition(150, 4);
    EXPECT_EQ(found(), juce::String()) << "the layer itself covers nothing";
}
