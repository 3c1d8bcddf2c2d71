// The main window stays where it was put, under each window manager the program is tested with, at 1x and
// at a desktop scale of 2 (served through XSETTINGS): the real program on a virtual display of the test's
// own, driven as a new user would (the agreement, the pages, clicks, the wheel, keys, the help), and moved by
// the window manager once, at 2x to an odd pixel, which has no logical place of its own. Its place, as the X
// server has it, is the stored one (at the scale) from its first showing on and never changes but by that
// move; the place stored at the end is where it stands, and the next start shows the window there again,
// on the very pixel (at 2x one that no logical place names).
#include "DesktopSettingsDaemon.h"
#include "ProgramProcess.h"

#include "support/GuiTestSupport.h"
#include "support/JackTestServer.h"
#include "support/PrivateDisplayTest.h"
#include "support/UniqueTemporaryFolder.h"

#include <X11/keysym.h>

#include <csignal>
#include <string>
#include <vector>

namespace
{
juce::String settingOf(const juce::XmlElement& settings, const juce::String& key)
{
    auto* value = settings.getChildByAttribute("name", key);
    return value != nullptr ? value->getStringAttribute("val") : juce::String("<missing>");
}

std::string text(juce::Point<int> place)
{
    return place.toString().toStdString();
}

struct Desktop
{
    const char* windowManager;
    int scale;
};

class WindowPlaceDisplay : public PrivateDisplayTest, public ::testing::WithParamInterface<Desktop>
{
protected:
    // A screen on which the window has room at the scale.
    void SetUp() override
    {
        if (jack_test::findOnPath("Xvfb") == juce::File())
            GTEST_SKIP() << "Xvfb is not installed";
        scale = GetParam().scale;
        screen = std::make_unique<PrivateDisplay>(0, scale == 1 ? "1280x1024x24" : "2560x2048x24");
        ASSERT_TRUE(screen->getName().isNotEmpty()) << "no virtual display could be started";
        driver = std::make_unique<DisplayDriver>(screen->getName());
        ASSERT_TRUE(driver->isOpen());
    }

    // A place in the window's logical units, in pixels.
    juce::Point<int> pixels(juce::Point<int> logical) const { return logical * scale; }

    int scale = 1;

    ProgramProcess::Environment environmentFor(const juce::File& home) const
    {
        auto environment = ProgramProcess::environmentWithHome(home, false);
        environment["DISPLAY"] = screen->getName().toStdString();
        environment["JACK_NO_START_SERVER"] = "1";
        return environment;
    }

    // The program's window once it has its layout's size, or 0 (with a failure told).
    Window startProgram(ProgramProcess& program, const juce::File& home)
    {
        if (!program.start(tonverraExecutable(), {}, environmentFor(home)))
        {
            ADD_FAILURE() << "the program could not be started";
            return 0;
        }
        Window window = 0;
        pumpUntil(
            [&] {
                return (window = driver->findWindow("Tonverra", program.getProcessId())) != 0 ||
                       !program.isRunning();
            },
            30000);
        if (window == 0)
            ADD_FAILURE() << "no window: " << program.getStandardError();
        else if (!pumpUntil([&] { return driver->screenBounds(window).getWidth() == 960 * scale; }, 10000))
            ADD_FAILURE() << "the window did not take its size";
        return window;
    }

    // Closes the window and checks the place stored at the end, in logical units, against its place in
    // pixels: the same at 1x, less than a unit away at a higher scale (a pixel between two logical places
    // goes to either).
    void closeAndExpectStored(ProgramProcess& program, Window window, const juce::File& settings,
                              juce::Point<int> place)
    {
        driver->requestClose(window);
        EXPECT_TRUE(program.waitForEnd(30000)) << "the program did not end on the close request";
        EXPECT_EQ(program.getExitCode(), 0) << program.getStandardError();
        const auto stored = juce::XmlDocument::parse(settings);
        if (stored == nullptr)
        {
            ADD_FAILURE() << "no settings stored";
            return;
        }
        const auto storedPlace = pixels(
            {settingOf(*stored, "windowx").getIntValue(), settingOf(*stored, "windowy").getIntValue()});
        EXPECT_TRUE(std::abs(storedPlace.x - place.x) < scale && std::abs(storedPlace.y - place.y) < scale)
            << "stored " << settingOf(*stored, "windowx") << ", " << settingOf(*stored, "windowy") << " at "
            << scale << "x for " << text(place);
    }

    // Watches the window's place for a while after an action: every change is a fault, told with the
    // action.
    void expectStays(Window window, juce::Point<int> place, const juce::String& after)
    {
        const auto until = juce::Time::getMillisecondCounter() + 1500;
        while (juce::Time::getMillisecondCounter() < until)
        {
            const auto now = driver->screenBounds(window).getPosition();
            if (now != place)
            {
                ADD_FAILURE() << "the window moved from " << place.toString() << " to " << now.toString()
                              << " after " << after;
                return;
            }
            juce::Thread::sleep(20);
        }
    }
};
} // namespace

TEST_P(WindowPlaceDisplay, TheWindowStaysWhereItWasPut)
{
    const juce::String windowManagerName(GetParam().windowManager);
    if (scale > 1 && jack_test::findOnPath("xsettingsd") == juce::File())
        GTEST_SKIP() << "xsettingsd is not installed";
    const auto windowManagerProgram = jack_test::findOnPath(windowManagerName);
    if (windowManagerProgram == juce::File())
        GTEST_SKIP() << windowManagerName << " is not installed";
    // Each window manager writes and reads its configuration in this home alone.
    const auto windowManagerHome = makeUniqueTemporaryFolder("tonverra-wm-");
    if (windowManagerName == "fluxbox")
    {
        // Its default style sets a wallpaper with a helper that, with no wallpaper program installed, puts a
        // message window over the screen's middle: its own configuration sets none.
        const auto overlay = windowManagerHome.getChildFile(".fluxbox/overlay");
        overlay.getParentDirectory().createDirectory();
        ASSERT_TRUE(overlay.replaceWithText("background: unset\n"));
    }
    // The desktop's scale, served before the window manager and the program start.
    std::unique_ptr<DesktopSettingsDaemon> desktopSettings;
    if (scale > 1)
    {
        desktopSettings = std::make_unique<DesktopSettingsDaemon>(
            screen->getName(), windowManagerHome, "Gdk/WindowScalingFactor " + juce::String(scale) + "\n");
        WindowManagerAtoms connection(screen->getName().toRawUTF8());
        ASSERT_TRUE(pumpUntil(
            [&]
            {
                return !desktopSettings->isRunning() ||
                       DesktopSettingsDaemon::served(connection.getDisplay()).getSize() > 0;
            },
            30000));
        ASSERT_TRUE(desktopSettings->isRunning());
    }
    auto windowManagerEnvironment = ProgramProcess::environmentWithHome(windowManagerHome, false);
    windowManagerEnvironment["DISPLAY"] = screen->getName().toStdString();
    ProgramProcess windowManager;
    ASSERT_TRUE(windowManager.start(windowManagerProgram.getFullPathName(),
                                    windowManagerName == "openbox" ? juce::StringArray{"--sm-disable"}
                                                                   : juce::StringArray{},
                                    windowManagerEnvironment));
    ASSERT_TRUE(pumpUntil([&] { return driver->hasWindowManager(); }, 30000));

    // A new user: the agreement is not accepted yet.
    const auto home = makeUniqueTemporaryFolder("tonverra-place-");
    const auto settings = home.getChildFile(".config/Quorvane/Tonverra.settings");
    settings.getParentDirectory().createDirectory();
    settings.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                             "  <VALUE name=\"updatecheck\" val=\"0\"/>\n"
                             "  <VALUE name=\"windowx\" val=\"100\"/>\n"
                             "  <VALUE name=\"windowy\" val=\"187\"/>\n</PROPERTIES>\n");

    ProgramProcess program;
    const auto window = startProgram(program, home);
    ASSERT_NE(window, 0u);
    auto place = driver->screenBounds(window).getPosition();
    EXPECT_EQ(text(place), text(pixels({100, 187}))) << "the first showing";

    // The agreement's button, as the start test finds it; it shows once the page has painted.
    const int pageWidth = 952, pageHeight = 594;
    const int textTop = juce::roundToInt(pageWidth * 0.35 * 0.5);
    const juce::Point<int> accept(4 + pageWidth / 2, 68 + textTop + (pageHeight - textTop - 105) + 20 + 12);
    const auto agreementShown = [&]
    {
        return driver->photograph(window).getPixelAt(20 * scale, 100 * scale).getBrightness() > 0.5f;
    };
    ASSERT_TRUE(pumpUntil(agreementShown, 30000));
    expectStays(window, place, "the start");
    for (int attempt = 0; attempt < 5 && agreementShown(); ++attempt)
    {
        driver->click(window, pixels(accept));
        pumpUntil([&] { return !agreementShown(); }, 3000);
    }
    ASSERT_FALSE(agreementShown());
    expectStays(window, place, "accepting the agreement");

    // The page tabs, the wheel over each page's middle and its lists, Return, and the help's arrows.
    const juce::Point<int> essentials(55, 48), advanced(161, 48), plugins(267, 48), help(799, 48);
    const struct
    {
        const char* what;
        std::function<void()> act;
    } actions[] = {
        {"a click on Advanced",
         [&]
         {
             driver->click(window, pixels(advanced));
         }},
        {"the wheel on Advanced",
         [&]
         {
             driver->wheel(window, pixels({300, 300}), 5);
         }},
        {"a click on Plugins",
         [&]
         {
             driver->click(window, pixels(plugins));
         }},
        {"the wheel over the plug-in list",
         [&]
         {
             driver->wheel(window, pixels({480, 300}), -5);
         }},
        {"a click in the plug-in list",
         [&]
         {
             driver->click(window, pixels({480, 200}));
         }},
        {"Return",
         [&]
         {
             driver->pressKey(XK_Return);
         }},
        {"a click on Essentials",
         [&]
         {
             driver->click(window, pixels(essentials));
         }},
        {"the wheel on Essentials",
         [&]
         {
             driver->wheel(window, pixels({480, 400}), 3);
         }},
        {"a click on Help",
         [&]
         {
             driver->click(window, pixels(help));
         }},
        {"Return in the help",
         [&]
         {
             driver->pressKey(XK_Return);
         }},
        {"Escape",
         [&]
         {
             driver->pressKey(XK_Escape);
         }},
    };
    for (int round = 0; round < 2; ++round)
    {
        for (const auto& action : actions)
        {
            action.act();
            expectStays(window, place, juce::String(action.what) + " in round " + juce::String(round + 1));
        }
        if (round == 0)
        {
            // Moved by the window manager, it stays where it was put from then on; at 2x on an odd pixel.
            const auto moved = scale == 1 ? juce::Point<int>(260, 240) : juce::Point<int>(379, 193);
            driver->askWindowManagerToMove(window, moved);
            ASSERT_TRUE(pumpUntil([&] { return driver->screenBounds(window).getPosition() == moved; }, 10000))
                << driver->screenBounds(window).getPosition().toString();
            place = moved;
            expectStays(window, place, "a move by the window manager");
        }
    }
    closeAndExpectStored(program, window, settings, place);

    // The next start shows the window on the pixel it was left on, and it stays there.
    ProgramProcess again;
    const auto windowAgain = startProgram(again, home);
    ASSERT_NE(windowAgain, 0u);
    EXPECT_EQ(text(driver->screenBounds(windowAgain).getPosition()), text(place))
        << "the showing at the next start";
    // The Essentials page's waveform view is light once it has painted.
    ASSERT_TRUE(pumpUntil(
        [&] {
            return driver->photograph(windowAgain).getPixelAt(700 * scale, 350 * scale).getBrightness() >
                   0.5f;
        },
        30000));
    writeSnapshot(driver->photograph(windowAgain),
                  juce::String("-") + windowManagerName + "-at" + juce::String(scale) + "x");
    expectStays(windowAgain, place, "the next start");
    driver->click(windowAgain, pixels(plugins));
    expectStays(windowAgain, place, "a click on Plugins after the next start");
    closeAndExpectStored(again, windowAgain, settings, place);

    home.deleteRecursively();
    windowManager.kill();
    windowManager.waitForEnd(10000);
    windowManagerHome.deleteRecursively();
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, WindowPlaceDisplay,
                         ::testing::Values(Desktop{"openbox", 1}, Desktop{"fluxbox", 1},
                                           Desktop{"openbox", 2}, Desktop{"fluxbox", 2}),
                         [](const ::testing::TestParamInfo<Desktop>& info) {
                             return std::string(info.param.windowManager) + "At" +
                                    std::to_string(info.param.scale) + "x";
                         });
