// The real program on a virtual display of the test's own, a 2560x1600 screen under Openbox and under fluxbox
// (whose toolbar takes the screen's bottom from the work area) whose desktop serves its scale through
// XSETTINGS (Gdk/WindowScalingFactor, as GNOME, Xfce and KDE serve it), changed while the program runs, as a
// user who docks a laptop or changes the scale in the desktop's settings does. The window takes the new
// scale's size (1920x1380 at 2x, 960x690 back at 1x) with its content whole and its frame in the work area,
// and keeps both when the window manager moves it.
#include "DesktopSettingsDaemon.h"
#include "ProgramProcess.h"

#include "app/ProjectFile.h"
#include "app/SettingsFile.h"
#include "support/DebiansPlugins.h"
#include "support/GuiTestSupport.h"
#include "support/PrivateDisplay.h"
#include "support/TestPaths.h"
#include "support/UniqueTemporaryFolder.h"

#include <string>
#include <vector>

namespace
{
juce::String scaleSetting(int scale)
{
    return "Gdk/WindowScalingFactor " + juce::String(scale) + "\n";
}

// How much of the window at a scale shows what it showed at 1x: the share of points of a grid over the
// 1x picture whose colour is at the same place, scaled, in the other. The content drawn at another scale
// than the window's, or only in a part of the window, shows little of it.
double shareShownAlike(const juce::Image& atOne, const juce::Image& atScale, int scale)
{
    if (!atOne.isValid() || !atScale.isValid())
        return 0.0;
    int alike = 0, all = 0;
    for (int y = 5; y < atOne.getHeight() - 5; y += 17)
        for (int x = 5; x < atOne.getWidth() - 5; x += 19)
        {
            ++all;
            const auto a = atOne.getPixelAt(x, y);
            const auto b = atScale.getPixelAt(x * scale + scale / 2, y * scale + scale / 2);
            if (std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen()) +
                    std::abs(a.getBlue() - b.getBlue()) <
                60)
                ++alike;
        }
    return all > 0 ? (double)alike / all : 0.0;
}

// A CARDINAL property's values; empty where the window has none.
std::vector<long> cardinals(Display* display, Window window, const char* name)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4, False, XA_CARDINAL,
                           &type, &format, &items, &left, &data) == Success &&
        data != nullptr && format == 32)
        values.assign(reinterpret_cast<const long*>(data), reinterpret_cast<const long*>(data) + items);
    if (data != nullptr)
        XFree(data);
    return values;
}

// Whether the window with its frame lies in the work area the window manager says; tells where if not.
::testing::AssertionResult inWorkArea(DisplayDriver& driver, Display* display, Window window)
{
    const auto own = driver.screenBounds(window);
    const auto edges = cardinals(display, window, "_NET_FRAME_EXTENTS");
    const auto area = cardinals(display, DefaultRootWindow(display), "_NET_WORKAREA");
    if (edges.size() != 4 || area.size() != 4)
        return ::testing::AssertionFailure() << "no frame or work area told";
    const auto framed = juce::Rectangle<int>::leftTopRightBottom(
        own.getX() - (int)edges[0], own.getY() - (int)edges[2], own.getRight() + (int)edges[1],
        own.getBottom() + (int)edges[3]);
    const juce::Rectangle<int> workArea((int)area[0], (int)area[1], (int)area[2], (int)area[3]);
    if (workArea.contains(framed))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "framed " << framed.toString() << " in the work area " << workArea.toString();
}

// A 2560x1600 screen of the test's own whose desktop serves its scale through XSETTINGS, under a window
// manager, and the program on it with a home of the test's own.
class ScaledDesktop : public GuiTest
{
protected:
    // Skips the test where a program it needs is missing.
    void startDesktop(const juce::String& windowManagerName, int scale)
    {
        for (const auto* program : {"Xvfb", "xsettingsd", windowManagerName.toRawUTF8()})
            if (jack_test::findOnPath(program) == juce::File())
                GTEST_SKIP() << program << " is not installed";
        ASSERT_TRUE(screen.getName().isNotEmpty()) << "no virtual display could be started";
        ASSERT_TRUE(driver.isOpen());
        ASSERT_NE(display, nullptr);
        if (windowManagerName == "fluxbox")
        {
            // Its default style sets a wallpaper with a helper that, with no wallpaper program installed,
            // puts a message window over the screen's middle: its own configuration sets none.
            const auto overlay = home.getChildFile(".fluxbox/overlay");
            overlay.getParentDirectory().createDirectory();
            ASSERT_TRUE(overlay.replaceWithText("background: unset\n"));
        }
        daemon = std::make_unique<DesktopSettingsDaemon>(screen.getName(), home, scaleSetting(scale));
        ASSERT_TRUE(pumpUntil(
            [&] { return !daemon->isRunning() || DesktopSettingsDaemon::served(display).getSize() > 0; },
            30000));
        ASSERT_TRUE(daemon->isRunning());
        auto environment = ProgramProcess::environmentWithHome(home, false);
        environment["DISPLAY"] = screen.getName().toStdString();
        ASSERT_TRUE(windowManager.start(jack_test::findOnPath(windowManagerName).getFullPathName(),
                                        windowManagerName == "openbox" ? juce::StringArray{"--sm-disable"}
                                                                       : juce::StringArray{},
                                        environment));
        ASSERT_TRUE(pumpUntil([&] { return driver.hasWindowManager(); }, 30000));
    }

    // The program, with the settings the test wrote in its home: its window once it shows.
    void startProgram()
    {
        auto environment = ProgramProcess::environmentWithHome(home, false);
        environment["DISPLAY"] = screen.getName().toStdString();
        environment["JACK_NO_START_SERVER"] = "1";
        ASSERT_TRUE(program.start(tonverraExecutable(), {}, environment));
        ASSERT_TRUE(pumpUntil(
            [&] {
                return (window = driver.findWindow("Tonverra", program.getProcessId())) != 0 ||
                       !program.isRunning();
            },
            30000));
        ASSERT_NE(window, 0u) << program.getStandardError();
    }

    // The desktop's scale changes, as its settings daemon serves the new one.
    void changeScale(int scale)
    {
        const auto before = DesktopSettingsDaemon::served(display);
        daemon->serve(scaleSetting(scale));
        ASSERT_TRUE(pumpUntil([&] { return DesktopSettingsDaemon::served(display) != before; }, 30000));
    }

    // The program ends on its window's close request, with 0.
    void closeProgram()
    {
        driver.requestClose(window);
        ASSERT_TRUE(program.waitForEnd(60000)) << "the program did not end on the close request";
        EXPECT_EQ(program.getExitCode(), 0) << program.getStandardError();
    }

    juce::Point<int> sizeOf(Window w)
    {
        return driver.screenBounds(w).getBottomRight() - driver.screenBounds(w).getPosition();
    }

    ~ScaledDesktop() override
    {
        program.kill();
        windowManager.kill();
        windowManager.waitForEnd(10000);
        home.deleteRecursively();
    }

    PrivateDisplay screen{0, "2560x1600x24"};
    DisplayDriver driver{screen.getName()};
    WindowManagerAtoms connection{screen.getName().toRawUTF8()};
    Display* const display = connection.getDisplay();
    const juce::File home = makeUniqueTemporaryFolder("tonverra-rescale-");
    std::unique_ptr<DesktopSettingsDaemon> daemon;
    ProgramProcess windowManager, program;
    Window window = 0;
};

class ScaleChangeDisplay : public ScaledDesktop, public ::testing::WithParamInterface<const char*>
{
};

} // namespace

TEST_P(ScaleChangeDisplay, TheWindowTakesTheDesktopsNewScaleWithItsContentWhole)
{
    const juce::String windowManagerName(GetParam());
    startDesktop(windowManagerName, 1);
    if (IsSkipped() || HasFatalFailure())
        return;

    // The user accepted the agreement and left the window at (200, 400), where at 2x it would reach below the
    // screen.
    juce::PropertySet settings;
    settings.setValue("eula-standalone", "1.0.0");
    settings.setValue("updatecheck", 0);
    settings.setValue("windowx", 200);
    settings.setValue("windowy", 400);
    ASSERT_TRUE(SettingsFile(home.getChildFile(".config/Quorvane/Tonverra.settings")).write(settings));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(pumpUntil([&] { return driver.screenBounds(window).getWidth() == 960; }, 30000))
        << driver.screenBounds(window).toString();
    // The Essentials page's waveform view is light once it has painted.
    ASSERT_TRUE(pumpUntil(
        [&] { return driver.photograph(window).getPixelAt(700, 350).getBrightness() > 0.5f; }, 30000));
    const auto atOne = driver.photograph(window);

    const struct
    {
        int scale;
        juce::Point<int> movedTo;
    } steps[] = {{2, {300, 180}}, {1, {320, 200}}};
    for (const auto& [scale, movedTo] : steps)
    {
        SCOPED_TRACE("at " + juce::String(scale) + "x");
        ASSERT_NO_FATAL_FAILURE(changeScale(scale));
        const juce::Point<int> size(960 * scale, 690 * scale);
        const auto hasSize = [&]
        {
            return sizeOf(window) == size;
        };
        EXPECT_TRUE(pumpUntil(hasSize, 30000))
            << "as the scale changed: " << driver.screenBounds(window).toString();
        EXPECT_TRUE(pumpUntil([&] { return inWorkArea(driver, display, window); }, 30000))
            << inWorkArea(driver, display, window).message();
        EXPECT_TRUE(
            pumpUntil([&] { return shareShownAlike(atOne, driver.photograph(window), scale) > 0.8; }, 30000))
            << "as the scale changed: " << shareShownAlike(atOne, driver.photograph(window), scale);

        // The window manager moves the window, as a drag of its title bar does.
        driver.askWindowManagerToMove(window, movedTo);
        ASSERT_TRUE(pumpUntil([&] { return driver.screenBounds(window).getPosition() == movedTo; }, 30000))
            << driver.screenBounds(window).toString();
        pumpFor(1000);
        EXPECT_TRUE(hasSize()) << "after a move: " << driver.screenBounds(window).toString();
        EXPECT_TRUE(
            pumpUntil([&] { return shareShownAlike(atOne, driver.photograph(window), scale) > 0.8; }, 30000))
            << "after a move: " << shareShownAlike(atOne, driver.photograph(window), scale);
        writeSnapshot(driver.photograph(window), "-" + windowManagerName + "-at" + juce::String(scale) + "x");
    }
    closeProgram();
}

// Hosted plug-ins whose editors draw at a pixel size of their own, shown from the Essentials page of the
// program under fluxbox, opened at 2x or at 1x; the desktop's scale then changes four times, as a user who
// docks and undocks a laptop with the editor open meets. After each change the main window has its layout's
// size at the new scale, and the editor's window and the plug-in's own window in it keep the pixels they
// opened with: the editor is neither cut to a corner nor stretched beyond the screen.
struct EditorThroughScales
{
    const char* name;
    const char* file; // a test plug-in's name, or an absolute path
    int opensAt;
};

void PrintTo(const EditorThroughScales& editor, std::ostream* out)
{
    *out << editor.name;
}

class ScaleChangeWithEditorDisplay : public ScaledDesktop,
                                     public ::testing::WithParamInterface<EditorThroughScales>
{
};

namespace
{
// The plug-in's own window in the editor's: the window the embedding holds, two levels below; none until
// the plug-in has put its window there.
Window pluginWindowIn(Display* display, Window editor)
{
    const auto children = [display](Window parent)
    {
        Window root = 0, up = 0, *list = nullptr;
        unsigned count = 0;
        std::vector<Window> found;
        if (XQueryTree(display, parent, &root, &up, &list, &count) != 0 && list != nullptr)
        {
            found.assign(list, list + count);
            XFree(list);
        }
        return found;
    };
    for (const auto host : children(editor))
        for (const auto plugin : children(host))
            return plugin;
    return 0;
}
} // namespace

TEST_P(ScaleChangeWithEditorDisplay, TheEditorKeepsItsPixelsAndTheWindowFollowsEachChange)
{
    const auto& param = GetParam();
    const juce::String file = juce::String(param.file).startsWithChar('/')
                                  ? juce::String(param.file)
                                  : juce::String(TN_VST_FIXTURE_DIR) + "/" + param.file + ".so";
    if (!juce::File(file).existsAsFile())
        GTEST_SKIP() << file << " is not installed";
    startDesktop("fluxbox", param.opensAt);
    if (IsSkipped() || HasFatalFailure())
        return;

    // The user shows the plug-in and chose it as the effect of the "Default" project.
    const auto found = describeKeepingLoaded(file);
    ASSERT_EQ(found.size(), 1);
    juce::KnownPluginList shown;
    shown.addType(*found[0]);
    const auto quorvane = home.getChildFile(".config/Quorvane");
    juce::PropertySet settings;
    settings.setValue("eula-standalone", "1.0.0");
    settings.setValue("updatecheck", 0);
    settings.setValue("project", "Default");
    settings.setValue("selectedplugins64", shown.createXml().get());
    ASSERT_TRUE(SettingsFile(quorvane.getChildFile("Tonverra.settings")).write(settings));
    juce::PropertySet project;
    project.setValue("effectplugin64", found[0]->name + " (VST)");
    project.setValue("effectpluginfile64", file);
    project.setValue("effectpluginuid64", juce::String(found[0]->uniqueId));
    ASSERT_TRUE(ProjectFile::write(quorvane.getChildFile("TNProjects/Default.tnproject"), project));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    const auto mainSizeAt = [](int scale)
    {
        return juce::Point<int>(960 * scale, 690 * scale);
    };
    ASSERT_TRUE(pumpUntil([&] { return sizeOf(window) == mainSizeAt(param.opensAt); }, 30000))
        << driver.screenBounds(window).toString();

    // "Show" beside the effect on the Essentials page.
    Window editor = 0;
    ASSERT_TRUE(pumpUntil(
        [&]
        {
            if ((editor = driver.findWindow(found[0]->name, program.getProcessId())) != 0)
                return true;
            driver.click(window, {param.opensAt * 181, param.opensAt * 553});
            return pumpUntil([&] { return driver.findWindow(found[0]->name, program.getProcessId()) != 0; },
                             3000);
        },
        60000));
    editor = driver.findWindow(found[0]->name, program.getProcessId());
    // The editor's window and the plug-in's in it, steady once neither has changed for longer than two of the
    // editor's holds.
    const auto steadySizes = [&]
    {
        std::pair<juce::Point<int>, juce::Point<int>> seen;
        int changes = 0;
        pumpUntilSteady(
            [&]
            {
                const std::pair<juce::Point<int>, juce::Point<int>> now{
                    sizeOf(editor), sizeOf(pluginWindowIn(display, editor))};
                changes += now != seen;
                seen = now;
                return changes;
            },
            2500, 30000);
        return seen;
    };
    const auto opened = steadySizes();
    ASSERT_GT(opened.second.x, 100) << "the plug-in's editor did not open";
    const auto near = [](juce::Point<int> a, juce::Point<int> b)
    {
        return std::abs(a.x - b.x) <= 2 && std::abs(a.y - b.y) <= 2;
    };
    const int other = 3 - param.opensAt;
    for (const int scale : {other, param.opensAt, other, param.opensAt})
    {
        SCOPED_TRACE("at " + juce::String(scale) + "x");
        ASSERT_NO_FATAL_FAILURE(changeScale(scale));
        EXPECT_TRUE(pumpUntil([&] { return sizeOf(window) == mainSizeAt(scale); }, 30000))
            << driver.screenBounds(window).toString();
        const auto [frame, plugin] = steadySizes();
        EXPECT_TRUE(near(frame, opened.first))
            << "the editor's window " << frame.toString() << ", opened " << opened.first.toString();
        EXPECT_TRUE(near(plugin, opened.second))
            << "the plug-in's window " << plugin.toString() << ", opened " << opened.second.toString();
        EXPECT_EQ(sizeOf(window), mainSizeAt(scale)) << "with the editor settled";
        if (const auto shot = driver.photograph(editor); shot.isValid())
            writeSnapshot(shot, "-editor-at" + juce::String(scale) + "x");
    }
    closeProgram();
}

INSTANTIATE_TEST_SUITE_P(
    Plugins, ScaleChangeWithEditorDisplay,
    ::testing::Values(
        EditorThroughScales{"fixedFrom2x", "fx_effect", 2},
        EditorThroughScales{"fixedFrom1x", "fx_effect", 1},
        EditorThroughScales{"reportsBackFrom2x", "fx_follower", 2},
        EditorThroughScales{"reportsBackFrom1x", "fx_follower", 1},
        EditorThroughScales{"lspCompressorFrom2x", "/usr/lib/vst/lsp-plugins/sc-mb-compressor-lr.so", 2},
        EditorThroughScales{"lspCompressorFrom1x", "/usr/lib/vst/lsp-plugins/sc-mb-compressor-lr.so", 1},
        EditorThroughScales{"dpfThreeBandEqFrom2x", "/usr/lib/vst/3BandEQ-vst.so", 2}),
    [](const ::testing::TestParamInfo<EditorThroughScales>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(WindowManagers, ScaleChangeDisplay, ::testing::Values("openbox", "fluxbox"),
                         [](const ::testing::TestParamInfo<const char*>& info)
                         { return std::string(info.param); });
