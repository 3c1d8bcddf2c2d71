/*
 * Checks the toolkit's small widgets one by one: the section header, the arrow slider and its
 * repeat rate, the meter slider, the CPU meter, the tooltip line, the scalable drawing, the
 * edition logo names and the maker's logo link. Each test builds a widget against the fixture's
 * archive and gives it a size so that resized lays out its children, then checks bounds, values or
 * callbacks. Where the drawing matters it snapshots the widget and probes pixels at coordinates
 * worked out from that layout. Timed behaviour, such as arrow repeat and the tooltip line, runs by
 * pumping the message loop for set spans. HelpRecorder and ValueRecorder count listener calls.
 */
#include "ui/toolkit/EditionLogo.h"
#include "ui/toolkit/QVLogoComponent.h"
#include "ui/toolkit/ScalableSVG.h"
#include "ui/toolkit/TNCPUUsageCompoenent.h"
#include "ui/toolkit/TNHeaderComponent.h"
#include "ui/toolkit/TNMeterSlider.h"
#include "ui/toolkit/TNSlider.h"
#include "ui/toolkit/ToolkitFixture.h"
#include "ui/toolkit/TooltipComponent.h"

namespace
{
// Counts help clicks, so the test can tell the help button's click from any other button's.
struct HelpRecorder : TNHeaderListener
{
    int clicks = 0;
    void helpButtonClicked() override { ++clicks; }
};

struct ValueRecorder : juce::Slider::Listener
{
    int changes = 0;
    void sliderValueChanged(juce::Slider*) override { ++changes; }
};
} // namespace

class SmallWidgetsTest : public ToolkitTest
{
};

TEST_F(SmallWidgetsTest, HeaderLaysOutTitleAndHelpButton)
{
    HelpRecorder help;
    TNHeaderComponent header(&archive, "Recognition", &help);
    header.setSize(300, 22);
    // textHeight 19, top 1.
    EXPECT_EQ(header.getTitleLabel()->getBounds(), juce::Rectangle<int>(5, 1, 271, 19));
    ASSERT_NE(header.getHelpButton(), nullptr);
    // A 15 by 15 button: 7 pixels from the right edge at x 278, and y 3 in a bar 22 high.
    EXPECT_EQ(header.getHelpButton()->getBounds(), juce::Rectangle<int>(278, 3, 15, 15));
    EXPECT_EQ(header.getHelpButton()->getName(), "helpbutton");
    EXPECT_EQ(header.getHelpButton()->getTooltip(), "Recognition help");
    EXPECT_EQ(header.getTitleLabel()->findColour(juce::Label::textColourId).getARGB(), 0xffd3d3d3u);

    // buttonClicked is called directly; a button other than the help button leaves the count at 1.
    header.buttonClicked(header.getHelpButton());
    EXPECT_EQ(help.clicks, 1);
    juce::TextButton stranger;
    header.buttonClicked(&stranger);
    EXPECT_EQ(help.clicks, 1);

    TNHeaderComponent plain(&archive, "Recognition", nullptr);
    plain.setSize(300, 22);
    EXPECT_EQ(plain.getHelpButton(), nullptr);
    // 271, the same as with a help button: the title keeps the button's room whether or not there
    // is one.
    EXPECT_EQ(plain.getTitleLabel()->getWidth(), 300 - 10 - 19);

    // The title's width in bebas at 30, plus 50.
    EXPECT_EQ(
        header.getPreferredWidth(),
        juce::roundToInt(juce::Font("bebas", 30.0f, juce::Font::plain).getStringWidthFloat("Recognition")) +
            50);
    EXPECT_GT(header.getPreferredWidth(), 100);

    // A themed bar with the light title on it.
    auto image = snapshot(header, 2.0f);
    // Probe coordinates are scaled; y 20 lies below the title label's band from 1 to 20, so this
    // reads the bar, not the text.
    const auto bar = probe(image, 150, 20, 2.0f);
    EXPECT_GT(bar.getRed(), bar.getGreen() + 30) << bar.toDisplayString(true);
}

TEST_F(SmallWidgetsTest, SliderRepeatPeriodFollowsItsNumberOfSteps)
{
    struct Case
    {
        double minimum, maximum, interval;
        int period;
    };
    // The expected periods fit 1000 divided by the number of steps, kept between 33 and 1000: 20
    // steps give 50, 30 give 33, 100 stay at 33, and a range of half a step gives 1000.
    const Case cases[] = {{0, 100, 1, 33}, {0, 10, 1, 100}, {0, 1, 2, 1000}, {0, 30, 1, 33}, {0, 20, 1, 50}};
    for (auto& c : cases)
    {
        TNSlider slider(&archive, c.minimum, c.maximum, c.interval);
        EXPECT_EQ(TNSlider::repeatPeriodFor(c.minimum, c.maximum, c.interval), c.period);
    }
}

TEST_F(SmallWidgetsTest, SliderArrowsStepAndRepeatWhileHeld)
{
    TNSlider slider(&archive, 0.0, 100.0, 1.0);
    slider.setSize(300, 30);
    slider.slider.setValue(50.0);
    EXPECT_EQ(slider.leftButton->getWidth(), 20) << "the arrow drawing is two thirds as wide as high";
    // The inner slider sits 3 pixels clear of each 20-wide arrow: 23 from the left, 300 - 2 * 23 =
    // 254 wide.
    EXPECT_EQ(slider.slider.getBounds(), juce::Rectangle<int>(23, 0, 254, 30));

    // One click steps by the interval of 1.
    slider.buttonClicked(slider.leftButton.get());
    EXPECT_EQ(slider.slider.getValue(), 49.0);
    slider.slider.setValue(100.0);
    slider.buttonClicked(slider.rightButton.get());
    EXPECT_EQ(slider.slider.getValue(), 100.0) << "clamped to the range";

    // Held for 200 ms then released: only the click at release counts.
    slider.slider.setValue(50.0);
    slider.rightButton->setState(juce::Button::buttonDown);
    pumpFor(200);
    slider.rightButton->setState(juce::Button::buttonNormal);
    slider.buttonClicked(slider.rightButton.get());
    EXPECT_EQ(slider.slider.getValue(), 51.0);

    // Held for a second: repeats every tick after the first 250 ms.
    pumpFor(100); // lets the timer forget the previous hold
    slider.slider.setValue(50.0);
    slider.leftButton->setState(juce::Button::buttonDown);
    pumpFor(1000);
    slider.leftButton->setState(juce::Button::buttonNormal);
    // After the 250 ms wait and with the 33 ms period for 100 steps, a one-second hold gives about
    // 22 steps; the bounds of 5 and 30 leave room for timing.
    EXPECT_LT(slider.slider.getValue(), 50.0 - 5.0);
    EXPECT_GT(slider.slider.getValue(), 50.0 - 30.0);
}

TEST_F(SmallWidgetsTest, MeterSliderShowsTheLevelAboveOneTwentieth)
{
    ValueRecorder recorder;
    TNMeterSlider meter(&archive, &recorder);
    meter.setSize(300, 30);
    EXPECT_EQ(meter.innerSlider.getMinimum(), 0.0);
    EXPECT_EQ(meter.innerSlider.getMaximum(), 100.0);
    EXPECT_EQ(meter.innerSlider.getBounds(), juce::Rectangle<int>(23, 0, 254, 30));
    meter.innerSlider.setValue(100.0); // the thumb out of the way, at the right

    // The bar starts at x 23 + 15 = 38, between y 10 and 20; at 0.06 it is round(234 * 0.06) = 14 long.
    for (auto [level, colour] : {std::pair{0.05f, 0xff808080u}, std::pair{0.06f, 0xff55c400u}})
    {
        meter.level = level;
        auto image = snapshot(meter, 1.0f, juce::Colours::white);
        // At 0.05 the point at x 45 stays grey, with no bar; at 0.06 the bar reaches x 52 and is
        // green there. x 60 is past its end, on the grey track, and y 5 is above it, on the white
        // background.
        EXPECT_EQ(probe(image, 45, 15).getARGB(), colour) << level;
        EXPECT_EQ(probe(image, 60, 15).getARGB(), 0xff808080u) << level;
        EXPECT_EQ(probe(image, 45, 5).getARGB(), 0xffffffffu) << level;
    }
}

TEST_F(SmallWidgetsTest, CpuMeterShowsOnlyChangesAboveOneTwentieth)
{
    float load = 0.5f;
    // The lambda reads load by reference, so each update sees the latest value.
    TNCPUUsageCompoenent meter(&archive, "Tonverra", [&] { return load; });
    EXPECT_EQ(meter.getTooltip(), "This indicates the fraction of time one CPU core is using on Tonverra "
                                  "including all synths and effects "
                                  "hosted.");
    meter.setSize(124, 20);
    meter.update();
    EXPECT_EQ(meter.getShownLoad(), 0.5f);
    EXPECT_FALSE(meter.isWarningShown());

    load = 0.54f;
    meter.update();
    // 0.54 is only 0.04 from the shown 0.5, so the shown load holds; 0.56 is 0.06 away and
    // replaces it.
    EXPECT_EQ(meter.getShownLoad(), 0.5f);
    EXPECT_FALSE(meter.isWarningShown());

    load = 0.56f;
    meter.update();
    EXPECT_EQ(meter.getShownLoad(), 0.56f);
    EXPECT_TRUE(meter.isWarningShown());

    // Bar from x 24: 56 of 100 pixels filled in the accent colour, the rest only outlined.
    auto image = snapshot(meter, 1.0f, juce::Colours::white);
    // x 34 is inside the 56 filled pixels, x 94 inside the unfilled white interior, and y 3 on its
    // outline.
    EXPECT_EQ(probe(image, 24 + 10, 10).getARGB(), primary); // clear of the load written in the middle
    EXPECT_EQ(probe(image, 24 + 70, 10).getARGB(), 0xffffffffu);
    EXPECT_EQ(probe(image, 24 + 70, 3).getARGB(), primary);
}

// A small load still reads: the meter writes the load in whole percent in its bar, as it changes, and a
// dash while there is no audio system to measure.
TEST_F(SmallWidgetsTest, CpuMeterWritesTheLoadInPercent)
{
    float load = 0.03f;
    TNCPUUsageCompoenent meter(&archive, "Tonverra", [&] { return load; });
    meter.setSize(66, 20);
    meter.update();
    EXPECT_EQ(meter.getShownText(), "3%");
    auto bright = [&meter]
    {
        const auto image = snapshot(meter, 2.0f, juce::Colour(0xff202020));
        int count = 0;
        // Counts bright pixels over x 25 to 65 and y 3 to 19 in component coordinates, where the
        // bar and its text lie.
        for (int y = 6; y < 40; ++y)
            for (int x = 50; x < 132; ++x)
                count += image.getPixelAt(x, y).getBrightness() > 0.8f ? 1 : 0;
        return count;
    };
    EXPECT_GT(bright(), 20) << "the load is written in the box";
    writeSnapshot(snapshot(meter, 2.0f, juce::Colour(0xff202020)), "-3-percent@2x");
    load = 0.04f;
    meter.update();
    EXPECT_EQ(meter.getShownText(), "4%");
    EXPECT_EQ(meter.getShownLoad(), 0.0f) << "the bar keeps its steps of more than 0.05";
    // A negative load turns the text into a dash.
    load = -1.0f;
    meter.update();
    EXPECT_EQ(meter.getShownText(), juce::String(juce::CharPointer_UTF8("\xe2\x80\x93")));
    EXPECT_GT(bright(), 4) << "a dash";
    writeSnapshot(snapshot(meter, 2.0f, juce::Colour(0xff202020)), "-no-audio@2x");
}

TEST_F(SmallWidgetsTest, TooltipLineFollowsTheComponentUnderTheMouse)
{
    struct FakeSource : TooltipComponent::Source
    {
        juce::Component* under = nullptr;
        bool foreground = true, buttonDown = false;
        juce::Component* componentUnderMouse() override { return under; }
        bool isForeground(juce::Component&) override { return foreground; }
        bool isAnyMouseButtonDown() override { return buttonDown; }
    };
    auto source = std::make_unique<FakeSource>();
    auto* fake = source.get();
    TooltipComponent line(std::move(source));
    line.setSize(400, 40);

    juce::TextButton withTip, withoutTip;
    withTip.setTooltip("Plays a test note");
    juce::Component noClient;

    EXPECT_EQ(line.findTip(), "");
    fake->under = &withTip;
    // The line picks up its tip on a timer, so the test pumps until it shows.
    ASSERT_TRUE(pumpUntil([&] { return line.getTipText() == "Plays a test note"; }, 2000));
    pumpFor(250);
    EXPECT_EQ(line.getTipText(), "Plays a test note")
        << "kept while the same component stays under the mouse";

    fake->buttonDown = true;
    ASSERT_TRUE(pumpUntil([&] { return line.getTipText().isEmpty(); }, 2000))
        << "cleared while a button is held";
    fake->buttonDown = false;
    // An empty tip comes back from a window out of the foreground, a button with no tooltip and a
    // plain component that gives no tip.
    fake->foreground = false;
    EXPECT_EQ(line.findTip(), "");
    fake->foreground = true;
    fake->under = &withoutTip;
    EXPECT_EQ(line.findTip(), "");
    fake->under = &noClient;
    EXPECT_EQ(line.findTip(), "");

    // Wrapped white text, drawn from (2, 2).
    fake->under = &withTip;
    ASSERT_TRUE(pumpUntil([&] { return line.getTipText().isNotEmpty(); }, 2000));
    auto image = snapshot(line, 1.0f, juce::Colours::black);
    int white = 0;
    // Counts white pixels in the top-left 150 by 22 area, where the wrapped text starts.
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 150; ++x)
            white += image.getPixelAt(x, y).getBrightness() > 0.8f ? 1 : 0;
    EXPECT_GT(white, 50);
}

TEST_F(SmallWidgetsTest, ScalableDrawingKeepsItsAspect)
{
    ScalableSVG logo(archive.loadSVG("logo"));
    const auto frame = archive.loadSVG("logo")->getDrawableBounds();
    // The initial size is the drawing's bounds, truncated to whole pixels.
    EXPECT_EQ(logo.getWidth(), (int)frame.getWidth());
    EXPECT_EQ(logo.getHeight(), (int)frame.getHeight());
    logo.setTopLeftPosition(7, 9);
    logo.setWidthKeepingAspect(180.5f);
    // The width of 180.5 is truncated to 180, while the height is rounded from 180.5 times the
    // drawing's aspect.
    EXPECT_EQ(
        logo.getBounds(),
        juce::Rectangle<int>(7, 9, 180, juce::roundToInt(180.5f * frame.getHeight() / frame.getWidth())));
    logo.setHeightKeepingAspect(20.0f);
    EXPECT_EQ(logo.getArea(),
              juce::Rectangle<float>(
                  0, 0, (float)juce::roundToInt(20.0f * frame.getWidth() / frame.getHeight()), 20.0f));
}

TEST_F(SmallWidgetsTest, EditionLogoNames)
{
    // Kind 40, like 10, gives the plain logo; each name must also load from the archive.
    const std::pair<int, const char*> cases[] = {
        {10, "logo"}, {20, "grumbell_logo2"}, {30, "arcolet_logo"}, {100, "skelvane_logo"}, {40, "logo"}};
    for (auto [kind, name] : cases)
    {
        EXPECT_EQ(getEditionLogoName(kind), name);
        EXPECT_NE(archive.loadSVG(getEditionLogoName(kind)), nullptr);
    }
}

TEST_F(SmallWidgetsTest, MakersLogoIsAQuietButReadableLinkThatOpensTheProductPage)
{
    int opened = 0;
    QVLogoComponent logo(&archive, [&] { ++opened; });
    logo.setSize(120, 30);
    // The logo button covers the whole component at about 70% alpha, and one click calls the open
    // callback once.
    EXPECT_EQ(logo.getLogoButton()->getBounds(), logo.getLocalBounds());
    EXPECT_NEAR(logo.getLogoButton()->getAlpha(), 0.7f, 0.005f);
    logo.buttonClicked(logo.getLogoButton());
    EXPECT_EQ(opened, 1);
}
