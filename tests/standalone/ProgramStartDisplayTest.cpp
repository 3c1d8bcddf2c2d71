// A normal start of the real program on a virtual display, driven from outside as a user would: the
// window opens with the agreement page, a click accepts the agreement, the window's close request ends
// the program cleanly, and the settings it wrote hold the agreement and the window's place.
#include "ProgramProcess.h"

#include "support/GuiTestSupport.h"

#include <csignal>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace
{
// A connection of the test to the display, for finding, photographing and driving the program's window.
class DisplayDriver
{
public:
    DisplayDriver() : display(XOpenDisplay(nullptr)) {}
    ~DisplayDriver()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }

    bool isOpen() const { return display != nullptr; }

    // The mapped top-level window with this title, or 0.
    Window findWindow(const juce::String& title)
    {
        Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(display, root, &root, &parent, &children, &count) == 0)
            return 0;
        for (unsigned i = 0; i < count && found == 0; ++i)
        {
            XWindowAttributes attributes;
            XTextProperty name{};
            if (XGetWindowAttributes(display, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable && XGetWMName(display, children[i], &name) != 0)
            {
                // The framework writes its titles as UTF-8 text.
                if (name.value != nullptr &&
                    title == juce::String::fromUTF8((const char*)name.value, (int)name.nitems))
                    found = children[i];
                XFree(name.value);
            }
        }
        if (children != nullptr)
            XFree(children);
        return found;
    }

    juce::Rectangle<int> screenBounds(Window window)
    {
        XWindowAttributes attributes;
        XGetWindowAttributes(display, window, &attributes);
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        return {x, y, attributes.width, attributes.height};
    }

    juce::Image photograph(Window window)
    {
        const auto bounds = screenBounds(window);
        XImage* shot = XGetImage(display, window, 0, 0, (unsigned)bounds.getWidth(),
                                 (unsigned)bounds.getHeight(), AllPlanes, ZPixmap);
        if (shot == nullptr)
            return {};
        juce::Image image(juce::Image::RGB, bounds.getWidth(), bounds.getHeight(), false);
        for (int y = 0; y < bounds.getHeight(); ++y)
            for (int x = 0; x < bounds.getWidth(); ++x)
            {
                const auto pixel = XGetPixel(shot, x, y);
                image.setPixelAt(x, y,
                                 juce::Colour((juce::uint8)((pixel >> 16) & 0xff),
                                              (juce::uint8)((pixel >> 8) & 0xff),
                                              (juce::uint8)(pixel & 0xff)));
            }
        XDestroyImage(shot);
        return image;
    }

    void click(juce::Point<int> screenPosition)
    {
        XTestFakeMotionEvent(display, -1, screenPosition.x, screenPosition.y, 0);
        XSync(display, False);
        juce::Thread::sleep(50);
        XTestFakeButtonEvent(display, 1, True, 0);
        XSync(display, False);
        juce::Thread::sleep(50);
        XTestFakeButtonEvent(display, 1, False, 0);
        XSync(display, False);
    }

    // What a window manager sends when the user closes the window.
    void requestClose(Window window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XSync(display, False);
    }

private:
    Display* display;
};

juce::String settingOf(const juce::XmlElement& settings, const juce::String& key)
{
    auto* value = settings.getChildByAttribute("name", key);
    return value != nullptr ? value->getStringAttribute("val") : juce::String("<missing>");
}

class ProgramStartDisplay : public GuiTest
{
};
} // namespace

TEST_F(ProgramStartDisplay, AgreementIsAcceptedAndACloseRequestEndsTheProgramWithItsSettingsWritten)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    DisplayDriver driver;
    ASSERT_TRUE(driver.isOpen());

    const auto home = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getNonexistentChildFile("tonverra-start-", "", false);
    home.createDirectory();
    auto environment = ProgramProcess::environmentWithHome(home, true);
    environment["JACK_NO_START_SERVER"] = "1";

    ProgramProcess program;
    ASSERT_TRUE(program.start(tonverraExecutable(), {}, environment));

    Window window = 0;
    pumpUntil([&] { return (window = driver.findWindow("Tonverra")) != 0 || !program.isRunning(); }, 30000);
    ASSERT_NE(window, 0u) << program.getStandardError();
    pumpFor(1500); // the first page is painted

    const auto bounds = driver.screenBounds(window);
    EXPECT_EQ(bounds.getWidth(), 960);
    EXPECT_EQ(bounds.getHeight(), 690);
    writeSnapshot(driver.photograph(window), "-agreement");

    // The agreement page fills the main component's page area (4, 68, 952, 594); its button sits
    // centred 20 pixels below the agreement text, which ends 105 pixels above the page's bottom.
    const int pageWidth = 952, pageHeight = 594;
    const int textTop = juce::roundToInt(pageWidth * 0.35 * 0.5);
    const int buttonCentreY = 68 + textTop + (pageHeight - textTop - 105) + 20 + 12;
    driver.click(bounds.getPosition() + juce::Point<int>(4 + pageWidth / 2, buttonCentreY));
    pumpFor(2500); // the Essentials page is built and painted
    writeSnapshot(driver.photograph(window), "-essentials");

    driver.requestClose(window);
    ASSERT_TRUE(program.waitForEnd(30000)) << "the program did not end on the close request";
    EXPECT_EQ(program.getExitCode(), 0) << program.getStandardError();
    EXPECT_FALSE(program.endedBySignal());

    const auto folder = home.getChildFile(".config/Quorvane");
    const auto settings = juce::XmlDocument::parse(folder.getChildFile("Tonverra.settings"));
    ASSERT_NE(settings, nullptr) << "no settings file was written";
    EXPECT_EQ(settingOf(*settings, "eula-standalone"), "1.0.0");
    EXPECT_EQ(settingOf(*settings, "windowx"), juce::String(bounds.getX()));
    EXPECT_EQ(settingOf(*settings, "windowy"), juce::String(bounds.getY()));
    EXPECT_EQ(settingOf(*settings, "startmode"), "2");
    const auto log = folder.getChildFile("Tonverra Log Standalone.txt").loadFileAsString();
    EXPECT_TRUE(log.contains("Tonverra 1.0.0 - Standalone 64-bit"));
    EXPECT_TRUE(log.contains("Exit End"));
    EXPECT_TRUE(folder.getChildFile("TNProjects/Default.tnproject").existsAsFile());
    home.deleteRecursively();
}

TEST_F(ProgramStartDisplay, TheSystemsQuitRequestEndsTheProgramAsItsCloseButtonDoes)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    DisplayDriver driver;
    ASSERT_TRUE(driver.isOpen());

    const auto home = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getNonexistentChildFile("tonverra-quit-", "", false);
    home.createDirectory();
    auto environment = ProgramProcess::environmentWithHome(home, true);
    environment["JACK_NO_START_SERVER"] = "1";

    ProgramProcess program;
    ASSERT_TRUE(program.start(tonverraExecutable(), {}, environment));
    ASSERT_TRUE(pumpUntil([&] { return driver.findWindow("Tonverra") != 0 || !program.isRunning(); }, 30000));
    ASSERT_TRUE(program.isRunning()) << program.getStandardError();

    kill(program.getProcessId(), SIGTERM);
    ASSERT_TRUE(program.waitForEnd(30000)) << "the program did not end on SIGTERM";
    EXPECT_FALSE(program.endedBySignal());
    EXPECT_EQ(program.getExitCode(), 0);
    const auto settings = juce::XmlDocument::parse(home.getChildFile(".config/Quorvane/Tonverra.settings"));
    ASSERT_NE(settings, nullptr) << "no settings file was written";
    EXPECT_NE(settingOf(*settings, "windowx"), "<missing>");
    home.deleteRecursively();
}
