/*
 * Test helpers for GUI tests: a once-only GUI start shared through a file-level pointer,
 * message-loop pumping with deadlines, PNG snapshots of rendered components, and checks on pixels,
 * colours, list boxes and contrast. SetUpTestSuite creates the GUI the first time any GUI suite
 * starts, and the GuiShutdown environment deletes it when the whole run ends. The pump helpers all
 * run the dispatch loop in 5 ms slices until their own condition or a deadline ends them.
 */
#include "support/GuiTestSupport.h"
#include "support/TestPaths.h"
#include "ui/toolkit/TNLabel.h"

#include <cmath>

namespace
{
// Shared by every GuiTest suite and the shutdown environment: set on the first suite's start,
// cleared only at the end of the run.
juce::ScopedJuceInitialiser_GUI* gui = nullptr;

// Shuts the GUI down after the last test, before the framework's own statics are destroyed at exit,
// which its timer thread would otherwise still use.
class GuiShutdown : public ::testing::Environment
{
public:
    void TearDown() override
    {
        delete gui;
        gui = nullptr;
    }
};
// Registered during static initialisation, so the environment exists before any test runs; Google
// Test owns and deletes it.
[[maybe_unused]] auto* const guiShutdown = ::testing::AddGlobalTestEnvironment(new GuiShutdown);
} // namespace

void GuiTest::SetUpTestSuite()
{
    // Kept for the rest of the test run: JUCE's GUI cannot be initialised a second time once shut down.
    if (gui == nullptr)
        gui = new juce::ScopedJuceInitialiser_GUI();
}

bool GuiTest::pumpUntil(const std::function<bool()>& predicate, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    while (!predicate())
    {
        // At the deadline the predicate is asked once more, so a condition that came true during
        // the last slice still counts as held.
        if (juce::Time::getMillisecondCounter() >= deadline)
            return predicate();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}

void GuiTest::pumpFor(int milliseconds)
{
    // A predicate that never holds makes pumpUntil run the loop until its deadline.
    pumpUntil([] { return false; }, milliseconds);
}

int GuiTest::pumpUntilSteady(const std::function<int()>& count, int quietMs, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    int last = count();
    auto quietSince = juce::Time::getMillisecondCounter();
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        const auto now = juce::Time::getMillisecondCounter();
        // Any change of the count restarts the quiet period; a count that never changes returns
        // after quietMs, and a restless one after timeoutMs.
        if (count() != last)
        {
            last = count();
            quietSince = now;
        }
        else if (now - quietSince >= (juce::uint32)quietMs)
            break;
    }
    return count();
}

juce::File GuiTest::artefactsFolder()
{
    auto folder = juce::File(TN_BINARY_DIR).getChildFile("artefacts");
    folder.createDirectory();
    return folder;
}

juce::File GuiTest::writeSnapshot(const juce::Image& image, const juce::String& suffix)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    auto folder = artefactsFolder().getChildFile("screens");
    folder.createDirectory();
    // Parameterised tests carry "/" in their names: a snapshot still lands in this folder.
    const auto name = (juce::String(info->test_suite_name()) + "." + info->name()).replaceCharacter('/', '-');
    auto file = folder.getChildFile(name + suffix + ".png");
    // Removed first: JUCE's FileOutputStream writes on at the end of an existing file, which would
    // leave an older snapshot's bytes in front.
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(image, out);
    return file;
}

juce::Image GuiTest::snapshot(juce::Component& component, float scale, juce::Colour backdrop)
{
    // The image is sized in device pixels: a 101 px wide component at scale 1.5 gives
    // round(151.5), or 152, pixels.
    juce::Image image(juce::Image::ARGB, juce::roundToInt(component.getWidth() * scale),
                      juce::roundToInt(component.getHeight() * scale), true);
    juce::Graphics g(image);
    // Filled before the transform, so the backdrop covers the whole image whatever the scale.
    g.fillAll(backdrop);
    g.addTransform(juce::AffineTransform::scale(scale));
    component.paintEntireComponent(g, true);
    return image;
}

bool GuiTest::hasDisplay()
{
    return juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isNotEmpty();
}

juce::Colour probe(const juce::Image& image, int x, int y, float scale)
{
    // Samples the device pixel nearest the centre of the logical pixel: at scale 1.5, x = 2 maps
    // to 2.5 × 1.5 − 0.5 = 3.25, so pixel 3; at scale 1 every x maps to itself.
    return image.getPixelAt(juce::roundToInt((x + 0.5f) * scale - 0.5f),
                            juce::roundToInt((y + 0.5f) * scale - 0.5f));
}

bool closeColours(juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance &&
           std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance &&
           std::abs(a.getAlpha() - b.getAlpha()) <= tolerance;
}

namespace
{
TNLabel* itemLabelOf(juce::ComboBox& box)
{
    // The first TNLabel child is taken as the box's item label.
    for (auto* child : box.getChildren())
        if (auto* label = dynamic_cast<TNLabel*>(child))
            return label;
    return nullptr;
}
} // namespace

juce::String comboReadsLike(juce::ComboBox& box, juce::ComboBox& neighbour)
{
    auto *item = itemLabelOf(box), *other = itemLabelOf(neighbour);
    if (item == nullptr || other == nullptr)
        return "no item label";
    const float height = item->getLookAndFeel().getLabelFont(*item).getHeight();
    const float otherHeight = other->getLookAndFeel().getLabelFont(*other).getHeight();
    // Both font heights and label heights must match exactly, with no tolerance.
    if (height != otherHeight || item->getHeight() != other->getHeight())
        return "letters " + juce::String(height) + " px high in a label " + juce::String(item->getHeight()) +
               " px high, beside " + juce::String(otherHeight) + " px in " +
               juce::String(other->getHeight()) + " px";
    if (!item->showsWholeText() && !item->getShownHint().startsWith(item->getText()))
        return "cut short without the whole text in the hint line";
    return {};
}

double contrast(juce::Colour a, juce::Colour b)
{
    auto luminance = [](juce::Colour c)
    {
        auto channel = [](juce::uint8 v)
        {
            const double x = v / 255.0;
            // sRGB channel to linear light, with the guidelines' threshold 0.03928 between the
            // linear and the power parts.
            return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.getRed()) + 0.7152 * channel(c.getGreen()) + 0.0722 * channel(c.getBlue());
    };
    const double la = luminance(a), lb = luminance(b);
    // The brighter luminance goes on top whatever the argument order: white on black gives (1 +
    // 0.05) / (0 + 0.05) = 21, and equal colours give 1.
    return (juce::jmax(la, lb) + 0.05) / (juce::jmin(la, lb) + 0.05);
}
