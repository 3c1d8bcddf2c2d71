/*
 * Tests the fixture's look and feel: how font names map to embedded typefaces, the colour table
 * and the global accent, and how buttons, sliders, knobs, combo boxes, tick boxes and file-chooser
 * path boxes are drawn. Most drawing tests render a component with snapshot, then read pixels at
 * chosen logical points with probe, scaling them for 2x renders. Helper predicates decide whether
 * a probed colour is themed, grey or green. Some tests also write snapshots out for viewing by
 * eye. The last test checks how a combo box shortens its chosen item against the box's other
 * items, with couldStandFor as the judge.
 */
#include "ui/toolkit/TNFonts.h"
#include "ui/toolkit/ToolkitFixture.h"

#include <algorithm>
#include <cmath>

namespace
{
// A colour is "themed" when it lies near the line between the two guitar theme colours.
bool isThemed(juce::Colour c)
{
    // Samples the blend between the two theme colours in steps of 0.05 and accepts a colour within
    // tolerance 20 of any sample.
    for (float t = 0.0f; t <= 1.0f; t += 0.05f)
        if (closeColours(c, juce::Colour(0xff682941).interpolatedWith(juce::Colour(0xffa64165), t), 20))
            return true;
    return false;
}

bool isGrey(juce::Colour c)
{
    // Grey means each pair of neighbouring channels differs by at most 5, so a colour such as
    // 0xff555555 passes.
    return std::abs(c.getRed() - c.getGreen()) < 6 && std::abs(c.getGreen() - c.getBlue()) < 6;
}

bool isGreen(juce::Colour c)
{
    // Green must beat both other channels by more than 40. 0xff008000 has green 128 against 0 and
    // 0, so it qualifies.
    return c.getGreen() > c.getRed() + 40 && c.getGreen() > c.getBlue() + 40;
}
} // namespace

TEST_F(ToolkitTest, FaceNamesResolveToTheEmbeddedFontsIgnoringCase)
{
    auto bebas = lookAndFeel.getTypefaceForFont(juce::Font("bebas", 20.0f, juce::Font::plain));
    auto sergoe = lookAndFeel.getTypefaceForFont(juce::Font("sergoe", 20.0f, juce::Font::plain));
    ASSERT_NE(bebas, nullptr);
    ASSERT_NE(sergoe, nullptr);
    // The two faces must be distinct typefaces, and bebas must be a custom typeface built from
    // embedded data.
    EXPECT_NE(bebas.get(), sergoe.get());
    EXPECT_NE(dynamic_cast<juce::CustomTypeface*>(bebas.get()), nullptr);
    // Lookups that differ only in case and size must return the very same typeface object.
    EXPECT_EQ(lookAndFeel.getTypefaceForFont(juce::Font("BEBAS", 12.0f, juce::Font::plain)).get(),
              bebas.get());
    EXPECT_EQ(lookAndFeel.getTypefaceForFont(juce::Font("Sergoe", 12.0f, juce::Font::plain)).get(),
              sergoe.get());

    // A name not among the embedded faces must resolve to some typeface other than either embedded
    // one.
    auto other = lookAndFeel.getTypefaceForFont(juce::Font("DejaVu Sans", 12.0f, juce::Font::plain));
    EXPECT_NE(other.get(), bebas.get());
    EXPECT_NE(other.get(), sergoe.get());

    // Bebas is all capitals: the capital and small letter have the same width, unlike in sergoe.
    EXPECT_FLOAT_EQ(bebasFont(30.0f).getStringWidthFloat("A"), bebasFont(30.0f).getStringWidthFloat("a"));
    EXPECT_NE(sergoeFont(30.0f).getStringWidthFloat("A"), sergoeFont(30.0f).getStringWidthFloat("a"));
    // A zero height comes back as 0.1, the floor a font's height is clamped to.
    EXPECT_EQ(bebasFont(0.0f).getHeight(), 0.1f);
}

TEST_F(ToolkitTest, ColourTableAndAccent)
{
    const std::pair<int, juce::uint32> table[] = {
        {juce::PopupMenu::backgroundColourId, 0xe6666666},
        {juce::PopupMenu::textColourId, 0xffffffff},
        {juce::PopupMenu::headerTextColourId, 0xffffffff},
        {juce::PopupMenu::highlightedTextColourId, 0xffffffff},
        {juce::PopupMenu::highlightedBackgroundColourId, 0xff333333},
        {juce::ComboBox::backgroundColourId, 0xff555555},
        {juce::TooltipWindow::backgroundColourId, 0xffffffff},
        {juce::TooltipWindow::textColourId, 0xff000000},
        {juce::TooltipWindow::outlineColourId, 0x4c000000},
        {juce::AlertWindow::backgroundColourId, 0xffededed},
        {juce::AlertWindow::textColourId, 0xff000000},
        {juce::AlertWindow::outlineColourId, 0xff000000},
        {juce::TextEditor::outlineColourId, 0xe6666666},
        {juce::TextEditor::focusedOutlineColourId, 0xe6666666},
    };
    for (auto [id, colour] : table)
        EXPECT_EQ(lookAndFeel.findColour(id).getARGB(), colour) << std::hex << id;
    // accentColour is global state set from the fixture's primary colour; the text-editor
    // highlight is that colour at 30% alpha.
    EXPECT_EQ(accentColour.getARGB(), primary);
    EXPECT_EQ(lookAndFeel.findColour(juce::TextEditor::highlightColourId),
              juce::Colour(primary).withAlpha(0.3f));

    // A later look and feel of another edition takes over the accent but keeps the first highlight.
    ResourceArchive bass(juce::Colour(0xff00467a), juce::Colour(0xff0095c4));
    // Building a second look and feel over another archive replaces the global accent. Its own
    // highlight still comes from primary.
    TNLookAndFeel second(&bass);
    EXPECT_EQ(accentColour.getARGB(), 0xff00467au);
    EXPECT_EQ(second.findColour(juce::TextEditor::highlightColourId), juce::Colour(primary).withAlpha(0.3f));
    // Restores the global accent so later tests see the fixture's colour again.
    accentColour = juce::Colour(primary);
}

TEST_F(ToolkitTest, TextButtonsPickTheirDrawingByStateAndColour)
{
    struct Case
    {
        const char* what;
        juce::uint32 colour;
        bool toggles, toggledOn, held;
        std::function<bool(juce::Colour)> expect;
    };
    // A held button draws themed whatever its colour. A button at rest draws green only for
    // 0xff008000 and grey for any other colour. A toggling button is drawn by its toggle state,
    // not by being held: on is themed, while off and pressed stays grey.
    const Case cases[] = {
        {"green, up", 0xff008000, false, false, false, isGreen},
        {"green, held", 0xff008000, false, false, true, isThemed},
        {"other colour, up", 0xff123456, false, false, false, isGrey},
        {"other colour, held", 0xff123456, false, false, true, isThemed},
        {"toggle on, not pressed", 0xff123456, true, true, false, isThemed},
        {"toggle off, pressed", 0xff123456, true, false, true, isGrey},
    };
    for (auto& c : cases)
    {
        juce::TextButton button;
        // Both the off and on colour slots get the case's colour, so the same colour is read
        // whichever slot the drawing uses.
        button.setColour(juce::TextButton::buttonColourId, juce::Colour(c.colour));
        button.setColour(juce::TextButton::buttonOnColourId, juce::Colour(c.colour));
        button.setClickingTogglesState(c.toggles);
        button.setToggleState(c.toggledOn, juce::dontSendNotification);
        button.setSize(160, 30);
        if (c.held)
            button.setState(juce::Button::buttonDown);
        for (float scale : {1.0f, 2.0f})
        {
            auto image = snapshot(button, scale, juce::Colours::white);
            // Left cap, stretched middle and right cap, away from the centred text.
            for (int x : {6, 30, 153})
                EXPECT_TRUE(c.expect(probe(image, x, 20, scale)))
                    << c.what << " at x " << x << " scale " << scale << ": "
                    << probe(image, x, 20, scale).toDisplayString(true);
        }
        // The corners are rounded, not cut square by the three slices.
        EXPECT_TRUE(closeColours(probe(snapshot(button, 1.0f, juce::Colours::white), 0, 0),
                                 juce::Colours::white, 40));
    }
}

TEST_F(ToolkitTest, ButtonTextIsWhiteBebasAtFourFifthsOfTheHeight)
{
    juce::TextButton button("OK");
    button.setButtonText("OK");
    button.setSize(100, 40);
    // A 40-high button gets a 32-point font, which is four fifths of 40.
    EXPECT_EQ(lookAndFeel.getTextButtonFont(button, 40).getHeight(), 32.0f);
    EXPECT_EQ(lookAndFeel.getTextButtonFont(button, 40).getTypefaceName(), "bebas");
    auto image = snapshot(button);
    int white = 0;
    // Counts near-white pixels in the central band x 30 to 69 where the caption lies. More than
    // 100 shows the caption is drawn in white.
    for (int y = 0; y < 40; ++y)
        for (int x = 30; x < 70; ++x)
            white += image.getPixelAt(x, y).getBrightness() > 0.95f ? 1 : 0;
    EXPECT_GT(white, 100);
}

namespace
{
// How far apart two colours lie in RGB.
double distance(juce::Colour a, juce::Colour b)
{
    const double r = a.getRed() - b.getRed(), g = a.getGreen() - b.getGreen(), bl = a.getBlue() - b.getBlue();
    // Plain Euclidean distance over red, green and blue. Black to white gives sqrt(3 * 255 * 255),
    // about 441.7.
    return std::sqrt(r * r + g * g + bl * bl);
}

// The brightest pixel of a caption's area.
float brightestIn(const juce::Image& image, juce::Rectangle<int> area)
{
    float brightest = 0.0f;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            brightest = std::max(brightest, image.getPixelAt(x, y).getBrightness());
    return brightest;
}
} // namespace

// A dialog's Ok and Cancel, the agreement's accept button: an ordinary button reads as one that can be
// pressed, with a caption that stands out from it; one that cannot be pressed is visibly dimmed.
TEST_F(ToolkitTest, OrdinaryButtonsReadAsEnabledAndDisabledOnesAreDimmed)
{
    const juce::Colour dialogBackground(0xffececec), sectionBackground(0xffc8c8c8);
    // Each backdrop is paired with the accent colour and with green, giving four combinations.
    for (auto backdrop : {dialogBackground, sectionBackground})
        for (auto colour : {accentColour, juce::Colour(0xff008000)})
        {
            SCOPED_TRACE(backdrop.toDisplayString(true) + " " + colour.toDisplayString(true));
            juce::TextButton button;
            button.setButtonText("OK");
            button.setColour(juce::TextButton::buttonColourId, colour);
            button.setSize(160, 30);
            auto enabled = snapshot(button, 1.0f, backdrop);
            button.setEnabled(false);
            auto disabled = snapshot(button, 1.0f, backdrop);
            writeSnapshot(snapshot(button, 2.0f, backdrop), "." + colour.toString() + ".disabled@2x");

            const auto face = probe(enabled, 30, 20), dimmedFace = probe(disabled, 30, 20);
            // The 7:1 contrast against a white caption is required of every colour except green.
            if (colour != juce::Colour(0xff008000))
            {
                EXPECT_GE(contrast(face, juce::Colours::white), 7.0)
                    << "white caption on " << face.toDisplayString(true);
            }
            // The dimmed face must sit less than half as far from the backdrop as the enabled face
            // does.
            EXPECT_LT(distance(dimmedFace, backdrop), distance(face, backdrop) / 2.0)
                << "a dimmed button fades into what lies behind it: " << dimmedFace.toDisplayString(true)
                << " against " << face.toDisplayString(true);
            // A box 40 wide and 26 high centred on the 160 by 30 button, covering the "OK"
            // caption.
            const juce::Rectangle<int> caption(60, 2, 40, 26);
            EXPECT_GT(brightestIn(enabled, caption), 0.95f);
            EXPECT_LT(brightestIn(disabled, caption), 0.9f) << "the caption is dimmed too";
        }
}

TEST_F(ToolkitTest, HorizontalSliderShowsItsValueOnTheThumb)
{
    juce::Slider slider(juce::Slider::LinearHorizontal, juce::Slider::TextBoxLeft);
    slider.setRange(0.0, 100.0);
    slider.setValue(42.7);
    slider.setColour(juce::Slider::backgroundColourId, juce::Colour(0xff808080));
    slider.setSize(220, 20);
    // The first paint is what removes the text box, so this snapshot must come before the text-box
    // check.
    snapshot(slider);
    EXPECT_EQ(slider.getTextBoxPosition(), juce::Slider::NoTextBox) << "the text box goes at the first paint";
    auto image = snapshot(slider, 1.0f, juce::Colours::white);
    auto twice = snapshot(slider, 2.0f, juce::Colours::white);
    writeSnapshot(twice, "@2x");

    const int thumbCentre = (int)slider.getPositionOfValue(42.7);
    // The track is grey and a third of the height high.
    EXPECT_TRUE(closeColours(probe(image, 200, 10), juce::Colour(0xff808080), 4));
    EXPECT_TRUE(closeColours(probe(image, 200, 3), juce::Colours::white, 4));
    // "42" in white on a 20 x 20 thumb centred on the value's position.
    int white = 0;
    // A 16 by 16 window around the thumb centre. More than 15 white pixels shows the value is
    // drawn on the thumb.
    for (int y = 2; y < 18; ++y)
        for (int x = thumbCentre - 8; x < thumbCentre + 8; ++x)
            white += image.getPixelAt(x, y).getBrightness() > 0.9f ? 1 : 0;
    EXPECT_GT(white, 15);

    // The thumb itself is themed (beside the narrow "1"), and as long as "100" needs, no longer.
    slider.setValue(1.3);
    const int one = (int)slider.getPositionOfValue(1.3);
    const auto thumb = lookAndFeel.getThumbBounds(slider, 0, 0, 220, 20, (float)one);
    // Wider than a one-digit round thumb of 20 but narrower than 36, so the thumb is sized for the
    // widest value, "100", and no more.
    EXPECT_GT(thumb.getWidth(), 20);
    EXPECT_LT(thumb.getWidth(), 36);
    for (float scale : {1.0f, 2.0f})
    {
        auto at = snapshot(slider, scale, juce::Colours::white);
        for (int dx : {-5, 5})
            EXPECT_TRUE(isThemed(probe(at, one + dx, 10, scale)))
                << probe(at, one + dx, 10, scale).toDisplayString(true).toStdString();
        // Two pixels right of the thumb's bounds, above the track, must still be the white
        // backdrop.
        EXPECT_TRUE(closeColours(probe(at, thumb.getRight() + 2, 3, scale), juce::Colours::white, 4))
            << "no wider than its bounds";
    }

    slider.setEnabled(false);
    auto disabled = snapshot(slider, 1.0f, juce::Colours::white);
    EXPECT_TRUE(isGrey(probe(disabled, one - 5, 10)));
}

TEST_F(ToolkitTest, ThumbRadiusBySliderShape)
{
    struct Case
    {
        juce::Slider::SliderStyle style;
        int width, height, radius;
    };
    // One-digit values fit a round thumb as high as the slider.
    const Case cases[] = {
        {juce::Slider::LinearHorizontal, 200, 25, 12}, // 12.5 rounds half to even
        {juce::Slider::LinearHorizontal, 200, 27, 14},
        {juce::Slider::LinearVertical, 21, 200, 10},
        {juce::Slider::Rotary, 100, 40, 9},
        {juce::Slider::Rotary, 6, 40, 5},
    };
    for (auto& c : cases)
    {
        juce::Slider slider(c.style, juce::Slider::NoTextBox);
        slider.setRange(0.0, 9.0, 1.0);
        slider.setSize(c.width, c.height);
        EXPECT_EQ(lookAndFeel.getSliderThumbRadius(slider), c.radius) << c.width << "x" << c.height;
    }
}

// The sliders of the pages: every value of each range shows whole on the thumb, and the thumb stays
// within the slider at both ends of the track.
TEST_F(ToolkitTest, EveryValueShowsWholeOnTheThumb)
{
    struct Case
    {
        const char* what;
        juce::Slider::SliderStyle style;
        double minimum, maximum;
        int width, height;
    };
    const Case cases[] = {
        {"essential gain", juce::Slider::LinearHorizontal, 0.0, 100.0, 200, 26},
        {"plug-in gain", juce::Slider::LinearHorizontal, 0.0, 100.0, 200, 23},
        {"section gain", juce::Slider::LinearHorizontal, 0.0, 100.0, 120, 22},
        {"pitch shift", juce::Slider::LinearHorizontal, -24.0, 24.0, 120, 22},
        {"bend range", juce::Slider::LinearHorizontal, 1.0, 12.0, 120, 22},
        {"pitch sensitivity", juce::Slider::LinearVertical, 0.0, 100.0, 27, 170},
        {"master sensitivity", juce::Slider::LinearVertical, 0.0, 100.0, 27, 440},
    };
    // Keeps every slider alive after its case so the strip below can draw them all.
    std::vector<std::unique_ptr<juce::Slider>> shown;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto& slider = *shown.emplace_back(std::make_unique<juce::Slider>(c.style, juce::Slider::NoTextBox));
        slider.setRange(c.minimum, c.maximum, 1.0);
        slider.setSize(c.width, c.height);
        slider.setColour(juce::Slider::backgroundColourId, juce::Colour(0xff808080));
        const auto font = lookAndFeel.getThumbFont(slider);
        // Steps through every integer of the range with step 1. The value's text must fit the
        // thumb with two pixels to spare and the font's height must fit, and the thumb must stay
        // inside the slider even at the ends of the track.
        for (double v = c.minimum; v <= c.maximum; v += 1.0)
        {
            slider.setValue(v, juce::dontSendNotification);
            const float pos = (float)slider.getPositionOfValue(v);
            const auto thumb = lookAndFeel.getThumbBounds(slider, 0, 0, c.width, c.height, pos);
            const auto text = juce::String((int)v);
            ASSERT_LE(font.getStringWidthFloat(text), (float)thumb.getWidth() - 2.0f) << text;
            ASSERT_LE(font.getHeight(), (float)thumb.getHeight()) << text;
            ASSERT_TRUE(slider.getLocalBounds().contains(thumb)) << text << " at " << pos;
        }
        // Still readable: never below three fifths of the thumb.
        EXPECT_GE(font.getHeight(), 0.6f * (float)juce::jmin(c.width, c.height));
    }

    // The widest values of each, drawn for the eye: the range's ends side by side, a row per slider.
    int height = 4;
    // Vertical sliders are cut to 140 high for the picture. The total height adds each slider's
    // height plus an 8 gap to the top margin of 4.
    for (auto& slider : shown)
    {
        if (slider->isVertical())
            slider->setSize(slider->getWidth(), 140);
        height += slider->getHeight() + 8;
    }
    for (float scale : {1.0f, 2.0f})
    {
        juce::Image strip(juce::Image::ARGB, juce::roundToInt(440 * scale),
                          juce::roundToInt((float)height * scale), true);
        juce::Graphics g(strip);
        g.fillAll(juce::Colour(0xffc8c8c8));
        g.addTransform(juce::AffineTransform::scale(scale));
        int y = 4;
        for (auto& slider : shown)
        {
            // Each slider is drawn twice in its row, at its minimum (x 10) and its maximum (x
            // 230). The saved state puts the origin back after each draw.
            for (int i = 0; i < 2; ++i)
            {
                const auto range = slider->getRange();
                slider->setValue(i == 0 ? range.getStart() : range.getEnd(), juce::dontSendNotification);
                juce::Graphics::ScopedSaveState state(g);
                g.setOrigin(10 + 220 * i, y);
                slider->paintEntireComponent(g, true);
            }
            y += slider->getHeight() + 8;
        }
        writeSnapshot(strip, scale > 1.0f ? "@2x" : "@1x");
    }
}

TEST_F(ToolkitTest, RotarySliderDrawsLargeAndSmallForms)
{
    for (int size : {60, 24})
    {
        juce::Slider knob(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        knob.setRange(0.0, 1.0);
        knob.setValue(0.5);
        knob.setColour(juce::Slider::rotarySliderFillColourId, juce::Colour(primary));
        knob.setSize(size, size);
        auto image = snapshot(knob, 1.0f, juce::Colours::white);
        // Counts pixels close to the dark track colour and to the primary fill.
        int track = 0, fill = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                track += closeColours(image.getPixelAt(x, y), juce::Colour(0xff555555), 3) ? 1 : 0;
                fill += closeColours(image.getPixelAt(x, y), juce::Colour(primary), 3) ? 1 : 0;
            }
        EXPECT_GT(fill, 10) << size;
        // The 60 knob must show a dark ring, while the 24 knob must show none of the track colour
        // at all.
        if (size == 60)
            EXPECT_GT(track, 50) << "the large knob has a dark ring";
        else
            EXPECT_EQ(track, 0) << "a knob of radius 10 takes the small drawing";
    }
}

TEST_F(ToolkitTest, ComboBoxAndTickBox)
{
    juce::ComboBox box;
    box.addItem("One", 1);
    box.setSize(200, 30);
    auto image = snapshot(box, 1.0f, juce::Colours::white);
    // The body at x 20 is the dark box colour, the arrow near the right edge is themed, and x 168
    // is the white gap between them.
    EXPECT_TRUE(closeColours(probe(image, 20, 15), juce::Colour(0xff555555), 3));
    EXPECT_TRUE(isThemed(probe(image, 185, 4))) << "the drop-down arrow is themed";
    EXPECT_TRUE(closeColours(probe(image, 168, 15), juce::Colours::white, 3)) << "a gap before the arrow";

    juce::ToggleButton tick("tick");
    tick.setSize(120, 24);
    tick.setToggleState(true, juce::dontSendNotification);
    auto ticked = snapshot(tick, 1.0f, juce::Colours::white);
    tick.setToggleState(false, juce::dontSendNotification);
    auto unticked = snapshot(tick, 1.0f, juce::Colours::white);
    bool accentFound = false;
    // The tick must put a themed pixel somewhere in x 4 to 19 on row 12. Unticked, no pixel there
    // may be themed.
    for (int x = 4; x < 20; ++x)
        accentFound = accentFound || isThemed(ticked.getPixelAt(x, 12));
    EXPECT_TRUE(accentFound);
    for (int x = 4; x < 20; ++x)
        EXPECT_FALSE(isThemed(unticked.getPixelAt(x, 12)));
}

// Paths keep their letter case in the file choosers: on Linux it is part of a name.
TEST_F(ToolkitTest, FileChoosersShowPathsInTheirOwnLetterCase)
{
    const juce::File folder("/usr/lib");
    juce::FileBrowserComponent browser(juce::FileBrowserComponent::openMode |
                                           juce::FileBrowserComponent::canSelectFiles,
                                       folder, nullptr, nullptr);
    browser.setSize(600, 400);
    juce::ComboBox* pathBox = nullptr;
    // Takes the last ComboBox child of the browser as its path box and the last Label inside that
    // box as its text.
    for (auto* child : browser.getChildren())
        if (auto* box = dynamic_cast<juce::ComboBox*>(child))
            pathBox = box;
    ASSERT_NE(pathBox, nullptr);
    juce::Label* text = nullptr;
    for (auto* child : pathBox->getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            text = label;
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getText(), "/usr/lib");
    EXPECT_TRUE(text->getFont().getTypefaceName().equalsIgnoreCase("sergoe"))
        << text->getFont().getTypefaceName();

    // Other lists keep the program's capitals face.
    juce::ComboBox plain;
    plain.setSize(200, 24);
    plain.addItem("Standard", 1);
    plain.setSelectedId(1);
    for (auto* child : plain.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
        {
            EXPECT_TRUE(label->getFont().getTypefaceName().equalsIgnoreCase("bebas"));
        }
    // The path box's menu of parent folders too.
    int pathWidth = 0, plainWidth = 0, height = 0;
    // The path box's menu item is as wide as "/usr/lib" in sergoe at 17 plus twice the item
    // height. A box elsewhere must measure the same text to a different width.
    const auto sergoeWidth = juce::Font("sergoe", 17.0f, juce::Font::plain).getStringWidth("/usr/lib");
    lookAndFeel.getIdealPopupMenuItemSizeWithOptions("/usr/lib", false, 0, pathWidth, height,
                                                     juce::PopupMenu::Options().withTargetComponent(pathBox));
    EXPECT_EQ(pathWidth, sergoeWidth + 2 * height);
    lookAndFeel.getIdealPopupMenuItemSizeWithOptions("/usr/lib", false, 0, plainWidth, height,
                                                     juce::PopupMenu::Options().withTargetComponent(&plain));
    EXPECT_NE(plainWidth, pathWidth);
    for (float scale : {1.0f, 2.0f})
        writeSnapshot(snapshot(browser, scale), "-" + juce::String((int)scale) + "x");
}

// Whether a shortened text could stand for an item as a reader takes it, letter case aside: its runs
// between "..." appear in the item in their order, the first at its start and the last at its end unless
// "..." stands there.
static bool couldStandFor(const juce::String& shown, const juce::String& item)
{
    const auto text = item.toUpperCase(), capitals = shown.toUpperCase();
    // Without "..." the shown text must equal the item, case aside.
    if (!capitals.contains("..."))
        return capitals == text;
    // Splits on each "..." and drops empty runs. For "SIDE...(VST)" the runs are "SIDE" and
    // "(VST)". The first run must open the item because the text does not start with "...". Each
    // later run is searched from where the previous one ended, and the last must close the item
    // because the text does not end with "...".
    auto runs = juce::StringArray::fromTokens(capitals.replace("...", "\n"), "\n", {});
    const bool fromStart = !capitals.startsWith("..."), toEnd = !capitals.endsWith("...");
    runs.removeEmptyStrings();
    int at = 0;
    for (int r = 0; r < runs.size(); ++r)
    {
        const int found =
            r == 0 && fromStart ? (text.startsWith(runs[r]) ? 0 : -1) : text.indexOf(at, runs[r]);
        if (found < 0)
            return false;
        at = found + runs[r].length();
    }
    // A text that ends with "..." needs no match at the end. So a text that is only "..." has no
    // runs and stands for any item.
    return !toEnd || text.endsWith(runs[runs.size() - 1]);
}

// A box's chosen item too long for it is shortened to read apart from the box's other items. The label
// keeps that shortening while nothing changes; when the box is filled again with the chosen item as it
// was, but beside a new item its shortening would read like (a scan listed a namesake or another variant),
// the shortening is worked out again.
TEST_F(ToolkitTest, AChosenItemKeepsReadingApartWhenTheBoxsOtherItemsChange)
{
    const juce::String chosen = "Sidechain Multiband Compressor, LeftRight (VST)";
    const juce::String newcomers[] = {"Sidechain Multiband Expander, LeftRight (VST)",
                                      "Sidechain Compressor, LeftRight (VST)"};
    for (const auto& newcomer : newcomers)
    {
        SCOPED_TRACE(newcomer);
        juce::ComboBox box;
        box.setSize(190, 30);
        const auto fill = [&](const juce::StringArray& items)
        {
            box.clear(juce::dontSendNotification);
            std::map<int, int> keptLengths;
            for (int i = 0; i < items.size(); ++i)
            {
                box.addItem(items[i], i + 1);
                // Each item's kept length runs from its comma to its end. For the chosen item, a
                // comma at index 30 in 47 characters keeps 17, which is ", LeftRight (VST)".
                keptLengths[i + 1] = items[i].length() - items[i].indexOf(",");
            }
            TNLookAndFeel::keepEndsReadable(box, keptLengths);
            box.setSelectedId(1, juce::dontSendNotification);
        };
        juce::Label* label = nullptr;
        for (auto* child : box.getChildren())
            if (auto* l = dynamic_cast<juce::Label*>(child))
                label = l;
        ASSERT_NE(label, nullptr);

        fill({chosen, "Limiter (VST)"});
        // Painting first, so the label holds the shortened text before it is read.
        snapshot(box);
        const auto alone = lookAndFeel.getShownText(*label);
        ASSERT_TRUE(couldStandFor(alone, chosen)) << alone;
        // With the newcomer absent, the shortening is allowed to be one that would also match the
        // newcomer.
        ASSERT_TRUE(couldStandFor(alone, newcomer)) << alone << " would tell the newcomer apart anyway";

        // The box is filled again with the same chosen item, now beside the newcomer. The
        // shortening must be worked out again so that it no longer also reads as the newcomer.
        fill({chosen, newcomer, "Limiter (VST)"});
        snapshot(box);
        const auto beside = lookAndFeel.getShownText(*label);
        EXPECT_TRUE(couldStandFor(beside, chosen)) << beside;
        EXPECT_FALSE(couldStandFor(beside, newcomer)) << beside << " reads like " << newcomer;
    }
}
