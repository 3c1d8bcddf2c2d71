// The main window: its named layouts, the keys it keeps from the framework, and its position, stored
// at the end of a run and restored at the next, brought back when it would open off every screen.
#include "standalone/MainAppWindow.h"

#include "app/TonverraInterface.h"
#include "support/GuiTestSupport.h"
#include "support/UniqueTemporaryFolder.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/main/MainComponent.h"
#include "ui/toolkit/CurrentLayout.h"
#include "ui/toolkit/TNHeaderComponent.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
// X names an event type so; the tests below mean the framework's key.
#undef KeyPress

#include <cstdlib>

namespace
{
// Counts the layouts it receives.
struct CountingContent : juce::Component
{
    void resized() override { ++resizes; }
    int resizes = 0;
};

// HOME in a temporary folder for the life of the object; JACK clients never start a server.
struct TemporaryUserFolder
{
    TemporaryUserFolder()
        : folder(makeUniqueTemporaryFolder("tonverra-window-")),
          previousHome(std::getenv("HOME") != nullptr ? std::getenv("HOME") : "")
    {
        setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
        unsetenv("XDG_CONFIG_HOME");
        setenv("JACK_NO_START_SERVER", "1", 1);
    }
    ~TemporaryUserFolder()
    {
        setenv("HOME", previousHome.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    juce::File folder;
    juce::String previousHome;
};

// The framework's displays replaced, while it lives, by two side by side: a laptop's screen at 1x, and a
// dense monitor at 2x to its right, each of the size given in pixels. The framework places and scales its
// windows by this list; the X server's one screen takes windows beyond its edge all the same.
class TwoDisplaysOfTwoScales
{
public:
    TwoDisplaysOfTwoScales(juce::Point<int> laptop, juce::Point<int> monitor) : saved(list())
    {
        auto atOne = saved.getFirst();
        atOne.totalArea = atOne.userArea = {0, 0, laptop.x, laptop.y};
        atOne.topLeftPhysical = {0, 0};
        atOne.scale = 1.0;
        atOne.isMain = true;
        auto atTwo = atOne;
        atTwo.totalArea = atTwo.userArea = {laptop.x, 0, monitor.x / 2, monitor.y / 2};
        atTwo.topLeftPhysical = {laptop.x, 0};
        atTwo.scale = 2.0;
        atTwo.isMain = false;
        list() = {atOne, atTwo};
    }
    ~TwoDisplaysOfTwoScales() { list() = saved; }

private:
    static juce::Array<juce::Displays::Display>& list()
    {
        return const_cast<juce::Displays&>(juce::Desktop::getInstance().getDisplays()).displays;
    }

    const juce::Array<juce::Displays::Display> saved;
};

juce::Point<int> centredOnMainDisplay(int width, int height)
{
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    return area.getCentre() - juce::Point<int>(width / 2, height / 2);
}
} // namespace

TEST(MainWindowPosition, StoredPositionsOffEveryScreenFallBack)
{
    const juce::Array<juce::Rectangle<int>> screens{juce::Rectangle<int>(0, 0, 1280, 1024),
                                                    juce::Rectangle<int>(1280, 0, 1920, 1080)};
    const juce::Point<int> centre(160, 167);
    const struct
    {
        juce::Point<int> stored;
        juce::Point<int> expected;
    } cases[] = {
        {{300, 200}, {300, 200}},   // on the first screen
        {{2000, 500}, {2000, 500}}, // on the second screen
        {{1200, 100}, {1200, 100}}, // across both: its top strip is still reachable
        {{-850, 100}, {-850, 100}}, // mostly off to the left, yet 110 pixels of its top remain
        {{-5000, -5000}, centre},   // far away
        {{3300, 100}, centre},      // right of the last screen
        {{300, -20}, centre},       // its top above every screen
        {{300, 1010}, centre},      // only a sliver at the bottom
        {{-920, 100}, centre},      // only 40 pixels left: too little to grab
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored.toString());
        EXPECT_EQ(MainAppWindow::chooseOnScreenPosition(c.stored, 960, centre, screens), c.expected);
    }
}

// The window with its frame keeps to the display's work area where it fits there, as near its place as it
// can; where it is larger, its title bar stays in the work area: a 1080p screen, a top panel on it, a frame
// of 21 pixels above, 4 below and 1 at each side.
TEST(MainWindowPosition, TheWindowKeepsToTheWorkAreaItsTitleBarAboveAll)
{
    const juce::Rectangle<int> screen(0, 0, 1920, 1080), belowAPanel(0, 30, 1920, 1050);
    const juce::BorderSize<int> frame(21, 1, 4, 1);
    const struct
    {
        const char* what;
        juce::Rectangle<int> area;
        juce::Point<int> place;
        juce::Point<int> size;
        juce::Point<int> expected;
    } cases[] = {
        {"inside", screen, {100, 100}, {960, 690}, {100, 100}},
        {"frame at the edges", screen, {1, 21}, {960, 690}, {1, 21}},
        {"past the bottom right", screen, {1500, 900}, {960, 690}, {959, 386}},
        {"title bar above the screen", screen, {100, -150}, {960, 690}, {100, 21}},
        {"left of the screen", screen, {-50, 100}, {960, 690}, {1, 100}},
        {"under a top panel", belowAPanel, {100, 20}, {960, 690}, {100, 51}},
        {"larger than the screen", screen, {0, -150}, {1920, 1380}, {1, 21}},
        {"larger, placed low", screen, {300, 500}, {1920, 1380}, {1, 21}},
        {"larger, below a top panel", belowAPanel, {0, -150}, {1920, 1380}, {1, 51}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MultiResolutionWindow::fitInto(c.area, c.place, c.size, frame), c.expected) << c.what;
}

class MainWindowDisplay : public GuiTest
{
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "needs an X display";
    }
};

TEST_F(MainWindowDisplay, LayoutsAreReplacedSelectedAndAlwaysLaidOut)
{
    MultiResolutionWindow window("Layouts");
    CountingContent content;
    content.setSize(300, 200);
    window.setContentNonOwned(&content, true);

    window.addLayout(7, "First", 400, 300);
    window.addLayout(7, "Second", 480, 320);
    ASSERT_EQ(window.getLayouts().size(), 1u);
    EXPECT_EQ(window.getLayouts().at(7).name, "Second");

    window.setLayout(99);
    EXPECT_EQ(window.getCurrentLayoutId(), -1);
    EXPECT_EQ(window.getCurrentLayout().name, "Default");
    EXPECT_EQ(content.getBounds().getWidth(), 300);

    window.setLayout(7);
    EXPECT_EQ(window.getCurrentLayoutId(), 7);
    EXPECT_EQ(content.getWidth(), 480);
    EXPECT_EQ(content.getHeight(), 320);
    EXPECT_EQ(window.getPosition(), centredOnMainDisplay(480, 320));

    // The content already has the layout's size: it is laid out again all the same.
    const int before = content.resizes;
    window.setLayout(7);
    EXPECT_GT(content.resizes, before);
    EXPECT_EQ(content.getWidth(), 480);
    window.clearContentComponent();
}

TEST_F(MainWindowDisplay, KeysNoControlTakesEndAtTheWindow)
{
    MultiResolutionWindow window("Keys");
    juce::Component content;
    content.setSize(200, 100);
    window.setContentNonOwned(&content, true);
    window.setVisible(true);
    ASSERT_NE(window.getPeer(), nullptr);
    for (const auto& key : {juce::KeyPress('q', juce::ModifierKeys::commandModifier, 0),
                            juce::KeyPress(juce::KeyPress::escapeKey), juce::KeyPress('x')})
        EXPECT_TRUE(window.getPeer()->handleKeyPress(key)) << key.getTextDescription();
    window.clearContentComponent();
}

// Task lists read the window manager's UTF-8 name of a window; it follows the title.
TEST_F(MainWindowDisplay, TheTitleIsAlsoTheWindowManagersName)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    auto nameOf = [display](::Window window)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        juce::String name;
        if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                               XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &left,
                               &data) == Success &&
            data != nullptr)
        {
            if (type == XInternAtom(display, "UTF8_STRING", False) && format == 8)
                name = juce::String::fromUTF8(reinterpret_cast<const char*>(data), (int)count);
            XFree(data);
        }
        return name;
    };

    const juce::String title = juce::CharPointer_UTF8("Tonverra \xe2\x80\x94 B\xc3\xbchne");
    MultiResolutionWindow window(title);
    CountingContent content;
    content.setSize(200, 100);
    window.setContentNonOwned(&content, true);
    window.setVisible(true);
    ASSERT_NE(window.getPeer(), nullptr);
    auto handle = [&window]
    {
        return (::Window)(juce::pointer_sized_uint)window.getPeer()->getNativeHandle();
    };
    // The name reaches the server with the framework's next flush, whenever its loop gets to it.
    const auto named = [&](const juce::String& name)
    {
        pumpUntil([&] { return nameOf(handle()) == name; }, 20000);
        return nameOf(handle());
    };
    EXPECT_EQ(named(title), title);

    window.setName("Tonverra");
    EXPECT_EQ(named("Tonverra"), "Tonverra");
    window.setUsingNativeTitleBar(false); // a new native window
    EXPECT_EQ(named("Tonverra"), "Tonverra");
    window.clearContentComponent();
    XCloseDisplay(display);
}

TEST_F(MainWindowDisplay, OpensCentredAndReopensWhereItWasLeft)
{
    TemporaryUserFolder home;
    const auto centred = centredOnMainDisplay(960, 690);
    const juce::Point<int> moved(40, 60);

    {
        TonverraInterface controller(10, "1.0.0", "Standalone");
        currentLayoutId = 0;
        MainAppWindow window(controller, PageList::standard());
        EXPECT_EQ(currentLayoutId, 1);
        EXPECT_EQ(window.getCurrentLayout().name, "Desktop");
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.getContentComponent(), window.getMainComponent());
        EXPECT_EQ(window.getMainComponent()->getWidth(), 960);
        EXPECT_EQ(window.getMainComponent()->getHeight(), 690);
        EXPECT_EQ(window.getPosition(), centred);
        EXPECT_TRUE(controller.isInitialised());
        EXPECT_NE(dynamic_cast<TNLookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
        window.setTopLeftPosition(moved);
    }
    // The window's end ran the controller's shutdown, which wrote the settings file with the position.
    const auto settings = juce::XmlDocument::parse(SettingsFile::defaultFileFor("Tonverra"));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->getChildByAttribute("name", "windowx")->getStringAttribute("val"), "40");
    EXPECT_EQ(settings->getChildByAttribute("name", "windowy")->getStringAttribute("val"), "60");

    {
        TonverraInterface controller(10, "1.0.0", "Standalone");
        MainAppWindow window(controller, PageList::standard());
        EXPECT_EQ(window.getPosition(), moved);
    }
    // A position from a screen that is gone.
    const auto file = SettingsFile::defaultFileFor("Tonverra");
    auto edited = juce::XmlDocument::parse(file);
    ASSERT_NE(edited, nullptr);
    edited->getChildByAttribute("name", "windowx")->setAttribute("val", "-5000");
    ASSERT_TRUE(edited->writeTo(file));
    {
        TonverraInterface controller(10, "1.0.0", "Standalone");
        MainAppWindow window(controller, PageList::standard());
        EXPECT_EQ(window.getPosition(), centred);
    }
}

// A window the user moves onto a display of another scale takes its layout's size at that scale there, and
// back on the first display its size there again: also where the laptop's screen at 1x is smaller than the
// window at 2x, so that the window put back on it at its 2x size lies more on the monitor than on the laptop.
TEST_F(MainWindowDisplay, AWindowMovedOntoADisplayOfAnotherScaleTakesItsSizeThere)
{
    const struct
    {
        juce::Point<int> laptop, monitor;
    } layouts[] = {{{1280, 1024}, {2560, 2048}}, {{1366, 768}, {3840, 2160}}};
    for (const auto& [laptop, monitor] : layouts)
    {
        SCOPED_TRACE("a laptop of " + laptop.toString() + " beside a monitor of " + monitor.toString());
        // Each opens centred on the laptop's screen, not where the last was left.
        TemporaryUserFolder home;
        const TwoDisplaysOfTwoScales displays(laptop, monitor);
        TonverraInterface controller(10, "1.0.0", "Standalone");
        MainAppWindow window(controller, PageList::standard());
        ASSERT_NE(window.getPeer(), nullptr);
        const auto handle = (::Window)(juce::pointer_sized_uint)window.getPeer()->getNativeHandle();
        Display* display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        const auto pixelBounds = [&]
        {
            XWindowAttributes attributes{};
            int x = 0, y = 0;
            ::Window child = 0;
            XGetWindowAttributes(display, handle, &attributes);
            XTranslateCoordinates(display, handle, DefaultRootWindow(display), 0, 0, &x, &y, &child);
            return juce::Rectangle<int>(x, y, attributes.width, attributes.height);
        };
        // The framework places a new window again where it thinks it stands as it first paints it: the user
        // moves it once it shows its page.
        ASSERT_TRUE(pumpUntil(
            [&]
            {
                XImage* shot = XGetImage(display, handle, 20, 100, 1, 1, AllPlanes, ZPixmap);
                if (shot == nullptr)
                    return false;
                const auto pixel = XGetPixel(shot, 0, 0);
                XDestroyImage(shot);
                return juce::Colour((juce::uint32)pixel).getBrightness() > 0.5f;
            },
            20000));
        const auto onMonitor = juce::Point<int>(laptop.x + 220, 100);
        const struct
        {
            const char* onto;
            juce::Point<int> movedTo;
            juce::Rectangle<int> pixels;
        } moves[] = {
            {"the display at 2x", onMonitor, {onMonitor.x, onMonitor.y, 1920, 1380}},
            {"the display at 1x", {100, 60}, {100, 60, 960, 690}},
            {"the display at 2x again", onMonitor, {onMonitor.x, onMonitor.y, 1920, 1380}},
        };
        for (const auto& move : moves)
        {
            SCOPED_TRACE(move.onto);
            // As the window manager moves a window a user drags.
            XMoveWindow(display, handle, move.movedTo.x, move.movedTo.y);
            XSync(display, False);
            EXPECT_TRUE(pumpUntil([&] { return pixelBounds() == move.pixels; }, 20000))
                << pixelBounds().toString();
            EXPECT_EQ(window.getWidth(), 960);
            EXPECT_EQ(window.getHeight(), 690);
        }
        XCloseDisplay(display);
    }
}

// A message far longer than the window, shown over the page, in each of the window's layouts: its title
// and its Ok button stay inside the window, so the dialog that blocks every other click can be closed.
TEST_F(MainWindowDisplay, LongMessageStaysInsideTheWindowInEveryLayout)
{
    TemporaryUserFolder home;
    TonverraInterface controller(10, "1.0.0", "Standalone");
    controller.getGlobalSettings().setValue("eula-standalone", "1.0.0");
    controller.getGlobalSettings().setValue("updatecheck", false);
    MainAppWindow window(controller, PageList::standard());
    auto* main = window.getMainComponent();
    ASSERT_NE(main->getCurrentPage(), nullptr);

    juce::String message;
    for (int i = 1; i <= 30; ++i)
        message << "Could not open /home/player/.vst/instrument-" << i << ".so: the file is no VST plugin.\n";
    juce::Component::SafePointer<DialogOverlayComponent> dialog(
        showMessageDialog("Error", message, main->getCurrentPage()));
    ASSERT_NE(dialog, nullptr);
    for (int layout :
         {MainAppWindow::desktopLayout, MainAppWindow::pluginLayout, MainAppWindow::iPhoneLayout})
    {
        window.setLayout(layout);
        SCOPED_TRACE(window.getCurrentLayout().name);
        const auto room = main->getLocalBounds();
        EXPECT_TRUE(room.contains(main->getLocalArea(dialog->getBox(), dialog->getHeader()->getBounds())));
        const auto ok = main->getLocalArea(dialog->getBox(), dialog->getButton(0)->getBounds());
        EXPECT_TRUE(room.contains(ok)) << ok.toString() << " in " << room.toString();
        pumpFor(100);
        writeSnapshot(snapshot(*main), "." + window.getCurrentLayout().name);
    }
    window.setLayout(MainAppWindow::desktopLayout);
    writeSnapshot(snapshot(*main, 2.0f), ".Desktop@2x");
    delete dialog.getComponent();
}
