// The real program opening on a virtual display of the test's own under Openbox, on a desktop that sets no
// scale of its own (no XSETTINGS daemon) on a machine with GNOME's schemas, so that GNOME's scale reads as
// its automatic default 0: the window opens at the scale GNOME's automatic choice gives the screen, and with
// its frame in the work area where it fits there; where it is larger, with its title bar in it.
#include "ProgramProcess.h"

#include "app/SettingsFile.h"
#include "support/GuiTestSupport.h"
#include "support/JackTestServer.h"
#include "support/PrivateDisplay.h"
#include "support/UniqueTemporaryFolder.h"

#include <csignal>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// A CARDINAL property's values; empty where the window has none.
std::vector<long> cardinals(Display* display, Window window, const char* name, long count)
{
    const IgnoredXErrors ignored(display);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, count, False, XA_CARDINAL,
                           &type, &format, &items, &left, &data) == Success &&
        data != nullptr && format == 32)
        values.assign(reinterpret_cast<const long*>(data), reinterpret_cast<const long*>(data) + items);
    if (data != nullptr)
        XFree(data);
    return values;
}

// The window with the frame the window manager gave it, on the screen; its own area where it tells no frame.
juce::Rectangle<int> framed(DisplayDriver& driver, Display* display, Window window)
{
    const auto own = driver.screenBounds(window);
    const auto edges = cardinals(display, window, "_NET_FRAME_EXTENTS", 4);
    if (edges.size() != 4)
        return own;
    return juce::Rectangle<int>::leftTopRightBottom(own.getX() - (int)edges[0], own.getY() - (int)edges[2],
                                                    own.getRight() + (int)edges[1],
                                                    own.getBottom() + (int)edges[3]);
}

// The work area the window manager says for the first desktop.
juce::Rectangle<int> workArea(Display* display)
{
    const auto area = cardinals(display, DefaultRootWindow(display), "_NET_WORKAREA", 4);
    return area.size() == 4 ? juce::Rectangle<int>((int)area[0], (int)area[1], (int)area[2], (int)area[3])
                            : juce::Rectangle<int>();
}

// Whether the screen's pixel there is light.
bool lightAt(Display* display, juce::Point<int> pixel)
{
    const IgnoredXErrors ignored(display);
    XImage* shot = XGetImage(display, DefaultRootWindow(display), pixel.x, pixel.y, 1, 1, AllPlanes, ZPixmap);
    if (shot == nullptr)
        return false;
    const auto value = XGetPixel(shot, 0, 0);
    XDestroyImage(shot);
    return juce::Colour((juce::uint32)value).getBrightness() > 0.5f;
}

// Ubuntu's display scales from a database of the test's own, as the program reads them through dconf.
juce::File compiledScaleKey(const juce::File& folder, const juce::String& value)
{
    const auto keyFiles = folder.getChildFile("keyfiles");
    keyFiles.createDirectory();
    keyFiles.getChildFile("scale").replaceWithText("[com/ubuntu/user-interface]\nscale-factor=" + value +
                                                   "\n");
    const auto database = folder.getChildFile("scale.db");
    juce::ChildProcess compile;
    if (!compile.start(juce::StringArray{"/usr/bin/dconf", "compile", database.getFullPathName(),
                                         keyFiles.getFullPathName()}) ||
        !compile.waitForProcessToFinish(60000) || compile.getExitCode() != 0)
        return {};
    const auto profile = folder.getChildFile("dconf.profile");
    profile.replaceWithText("file-db:" + database.getFullPathName() + "\n");
    return profile;
}

struct Opening
{
    const char* what;
    std::string screen;
    int dpi;                   // 0 for the server's default, 96
    juce::String ubuntuScales; // the dconf key's value; none where empty
    std::optional<juce::Point<int>> stored;
    juce::Point<int> size; // in pixels
};

class OpeningPlaceDisplay : public GuiTest
{
};
} // namespace

TEST_F(OpeningPlaceDisplay, TheWindowOpensAtItsScreensScaleInsideTheWorkArea)
{
    for (const auto* program : {"Xvfb", "openbox"})
        if (jack_test::findOnPath(program) == juce::File())
            GTEST_SKIP() << program << " is not installed";
    if (!juce::File("/usr/bin/dconf").existsAsFile() || !juce::File("/usr/bin/gsettings").existsAsFile())
        GTEST_SKIP() << "needs dconf and gsettings";
    const Opening openings[] = {
        {"a 14-inch 1080p panel, 157 dpi", "1920x1080x24", 157, {}, std::nullopt, {960, 690}},
        {"2560x1600 at 192 dpi", "2560x1600x24", 192, {}, std::nullopt, {1920, 1380}},
        {"left past the screen's bottom right",
         "1280x1024x24",
         0,
         {},
         juce::Point<int>(600, 500),
         {960, 690}},
        {"1080p at Ubuntu's 2x, larger than the screen",
         "1920x1080x24",
         0,
         "{'screen': 16}",
         std::nullopt,
         {1920, 1380}},
        {"left past the screen's bottom right at 2x",
         "2560x1600x24",
         192,
         {},
         juce::Point<int>(500, 300),
         {1920, 1380}},
    };
    int number = 0;
    for (const auto& opening : openings)
    {
        ++number;
        SCOPED_TRACE(opening.what);
        PrivateDisplay screen(opening.dpi, opening.screen);
        ASSERT_TRUE(screen.getName().isNotEmpty()) << "no virtual display could be started";
        DisplayDriver driver(screen.getName());
        ASSERT_TRUE(driver.isOpen());
        WindowManagerAtoms connection(screen.getName().toRawUTF8());
        auto* display = connection.getDisplay();
        ASSERT_NE(display, nullptr);

        const auto home = makeUniqueTemporaryFolder("tonverra-opening-");
        auto windowManagerEnvironment = ProgramProcess::environmentWithHome(home, false);
        windowManagerEnvironment["DISPLAY"] = screen.getName().toStdString();
        ProgramProcess windowManager;
        ASSERT_TRUE(windowManager.start(jack_test::findOnPath("openbox").getFullPathName(), {"--sm-disable"},
                                        windowManagerEnvironment));
        ASSERT_TRUE(pumpUntil([&] { return driver.hasWindowManager(); }, 30000));

        juce::PropertySet settings;
        settings.setValue("updatecheck", 0);
        if (opening.stored.has_value())
        {
            settings.setValue("windowx", opening.stored->x);
            settings.setValue("windowy", opening.stored->y);
        }
        ASSERT_TRUE(SettingsFile(home.getChildFile(".config/Quorvane/Tonverra.settings")).write(settings));
        auto environment = ProgramProcess::environmentWithHome(home, false);
        environment["DISPLAY"] = screen.getName().toStdString();
        environment["JACK_NO_START_SERVER"] = "1";
        // GNOME's schemas answer the default, 0: automatic.
        environment["GSETTINGS_BACKEND"] = "memory";
        environment.erase("DCONF_PROFILE");
        if (opening.ubuntuScales.isNotEmpty())
        {
            const auto profile = compiledScaleKey(home.getChildFile("dconf"), opening.ubuntuScales);
            ASSERT_TRUE(profile.existsAsFile());
            environment["DCONF_PROFILE"] = profile.getFullPathName().toStdString();
        }
        ProgramProcess program;
        ASSERT_TRUE(program.start(tonverraExecutable(), {}, environment));

        // Looked for every few milliseconds from the start: a window shown elsewhere first is seen there.
        Window window = 0;
        const auto started = juce::Time::getMillisecondCounter();
        while ((window = driver.findWindow("Tonverra", program.getProcessId())) == 0 && program.isRunning() &&
               juce::Time::getMillisecondCounter() - started < 30000)
            juce::Thread::sleep(2);
        ASSERT_NE(window, 0u) << program.getStandardError();
        const auto area = workArea(display);
        const auto expectInside = [&](const char* when)
        {
            const auto own = driver.screenBounds(window);
            const auto whole = framed(driver, display, window);
            EXPECT_EQ(own.getWidth(), opening.size.x) << when;
            EXPECT_EQ(own.getHeight(), opening.size.y) << when;
            if (whole.getWidth() <= area.getWidth() && whole.getHeight() <= area.getHeight())
                EXPECT_TRUE(area.contains(whole))
                    << when << ": " << whole.toString() << " in " << area.toString();
            else // its frame's top-left corner in the area's, to the logical unit
                EXPECT_TRUE(area.contains(whole.getPosition()) &&
                            whole.getPosition().getDistanceFrom(area.getPosition()) < 2)
                    << when << ", larger than the work area: " << whole.toString() << " in "
                    << area.toString();
        };
        expectInside("as first seen");
        // The agreement page is light once it has painted.
        EXPECT_TRUE(pumpUntil(
            [&]
            {
                return lightAt(display, driver.screenBounds(window).getPosition() +
                                            juce::Point<int>(opening.size.x / 48, opening.size.y / 7));
            },
            30000));
        expectInside("once painted");
        writeSnapshot(driver.photograph(DefaultRootWindow(display)), "-" + juce::String(number));

        driver.requestClose(window);
        EXPECT_TRUE(program.waitForEnd(30000)) << "the program did not end on the close request";
        EXPECT_EQ(program.getExitCode(), 0) << program.getStandardError();
        windowManager.kill();
        windowManager.waitForEnd(10000);
        home.deleteRecursively();
    }
}

namespace
{
// Whether a child program of that name that the process started still runs.
bool runsChild(pid_t parent, const juce::String& name)
{
    for (const auto& entry :
         juce::RangedDirectoryIterator(juce::File("/proc"), false, "*", juce::File::findDirectories))
    {
        if (!entry.getFile().getFileName().containsOnly("0123456789"))
            continue;
        const auto stat = entry.getFile().getChildFile("stat").loadFileAsString();
        const auto command =
            stat.fromFirstOccurrenceOf("(", false, false).upToLastOccurrenceOf(")", false, false);
        const auto rest = stat.fromLastOccurrenceOf(")", false, false).trim();
        const auto state = rest.upToFirstOccurrenceOf(" ", false, false);
        const auto ppid = rest.fromFirstOccurrenceOf(" ", false, false).getIntValue();
        if (ppid == parent && command == name && state != "Z")
            return true;
    }
    return false;
}
} // namespace

// The window opens at the desktop's scale from its first showing: only once the desktop's keys have answered,
// which here waits until the test lets Ubuntu's key answer 1.5x (its profile is a pipe, as a read on a busy
// machine waits for its turn).
TEST_F(OpeningPlaceDisplay, TheWindowOpensOnlyOnceTheDesktopsKeysHaveAnswered)
{
    for (const auto* program : {"Xvfb", "openbox"})
        if (jack_test::findOnPath(program) == juce::File())
            GTEST_SKIP() << program << " is not installed";
    if (!juce::File("/usr/bin/dconf").existsAsFile())
        GTEST_SKIP() << "needs dconf";
    PrivateDisplay screen(0, "2560x1600x24");
    ASSERT_TRUE(screen.getName().isNotEmpty()) << "no virtual display could be started";
    DisplayDriver driver(screen.getName());
    ASSERT_TRUE(driver.isOpen());
    WindowManagerAtoms connection(screen.getName().toRawUTF8());
    ASSERT_NE(connection.getDisplay(), nullptr);
    const auto home = makeUniqueTemporaryFolder("tonverra-keys-");
    auto windowManagerEnvironment = ProgramProcess::environmentWithHome(home, false);
    windowManagerEnvironment["DISPLAY"] = screen.getName().toStdString();
    ProgramProcess windowManager;
    ASSERT_TRUE(windowManager.start(jack_test::findOnPath("openbox").getFullPathName(), {"--sm-disable"},
                                    windowManagerEnvironment));
    ASSERT_TRUE(pumpUntil([&] { return driver.hasWindowManager(); }, 30000));

    const auto answer = compiledScaleKey(home.getChildFile("dconf"), "{'screen': 12}").loadFileAsString();
    ASSERT_TRUE(answer.isNotEmpty());
    const auto profile = home.getChildFile("dconf/waiting.profile");
    ASSERT_EQ(mkfifo(profile.getFullPathName().toRawUTF8(), 0600), 0);
    auto environment = ProgramProcess::environmentWithHome(home, false);
    environment["DISPLAY"] = screen.getName().toStdString();
    environment["JACK_NO_START_SERVER"] = "1";
    environment["GSETTINGS_BACKEND"] = "memory";
    environment["DCONF_PROFILE"] = profile.getFullPathName().toStdString();
    ProgramProcess program;
    ASSERT_TRUE(program.start(tonverraExecutable(), {}, environment));

    // Looked for every few milliseconds from the start; the key answers once the program waits for it.
    bool answered = false;
    Window window = 0;
    juce::Rectangle<int> firstSeen;
    const auto started = juce::Time::getMillisecondCounter();
    while (program.isRunning() && juce::Time::getMillisecondCounter() - started < 30000)
    {
        if ((window = driver.findWindow("Tonverra", program.getProcessId())) != 0)
        {
            firstSeen = driver.screenBounds(window);
            break;
        }
        // The pipe opens for writing once the program's dconf has opened it to read.
        if (!answered && runsChild(program.getProcessId(), "dconf"))
            if (const int writer = open(profile.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
                writer >= 0)
            {
                EXPECT_EQ(write(writer, answer.toRawUTF8(), answer.getNumBytesAsUTF8()),
                          (ssize_t)answer.getNumBytesAsUTF8());
                close(writer);
                answered = true;
            }
        juce::Thread::sleep(2);
    }
    ASSERT_NE(window, 0u) << program.getStandardError();
    EXPECT_TRUE(answered) << "the window showed while the desktop's keys were still being read";
    EXPECT_EQ(firstSeen.getWidth(), 1440) << "as first seen: " << firstSeen.toString();
    EXPECT_EQ(firstSeen.getHeight(), 1035) << "as first seen: " << firstSeen.toString();

    kill(program.getProcessId(), SIGTERM);
    EXPECT_TRUE(program.waitForEnd(30000)) << "the program did not end on SIGTERM";
    EXPECT_EQ(program.getExitCode(), 0) << program.getStandardError();
    windowManager.kill();
    windowManager.waitForEnd(10000);
    home.deleteRecursively();
}
