// The real program on a virtual display of the test's own never forks its process, which would make every
// page its audio thread writes afterwards fault: not as it finds its displays' scales, at the start and again
// on a change of the desktop's settings, where it keeps the scale the desktop sets; not for the desktop's
// file chooser, which starts without copying the process and gives its choice (or none, cancelled) to the
// plug-in list. Each fork of the program's process is written down by a library preloaded into it.
#include "DesktopSettingsDaemon.h"
#include "ProgramProcess.h"
#include "ProgramWindow.h"

#include "app/SettingsFile.h"
#include "platform/ProbeChildProcess.h"
#include "support/PrivateDisplayTest.h"
#include "support/TestPaths.h"
#include "support/UniqueTemporaryFolder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <X11/Xatom.h>
#include <csignal>
#include <cstdlib>

namespace
{
// The screen's resolution as XSETTINGS serves it.
juce::String dpiSetting(int dpiTimes1024)
{
    return "Xft/DPI " + juce::String(dpiTimes1024) + "\n";
}

// A window manager's word on the desktop's work area, with which the framework asks for each display's scale.
void sayWorkArea(Display* display)
{
    const long area[4] = {0, 0, 1280, 1024};
    XChangeProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_WORKAREA", False),
                    XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(area), 4);
    XSync(display, False);
}

// A settings database of the desktop's own in which Ubuntu keeps the display's scale at 1.25, {'screen': 10}
// in eighths (Xvfb's one output is "screen"), and the profile that names it.
juce::File desktopKeepingScale(const juce::File& folder)
{
    const auto keyFiles = folder.getChildFile("keyfiles");
    keyFiles.createDirectory();
    keyFiles.getChildFile("scale").replaceWithText(
        "[com/ubuntu/user-interface]\nscale-factor={'screen': 10}\n", false, false, "\n");
    const auto database = folder.getChildFile("scale.db");
    ProbeChildProcess compile;
    juce::MemoryBlock said;
    if (!compile.start("/usr/bin/dconf",
                       {"compile", database.getFullPathName(), keyFiles.getFullPathName()}) ||
        !compile.readAllOutput(said, 60000, 4096) || !compile.endedWithSuccess())
        return {};
    const auto profile = folder.getChildFile("dconf.profile");
    profile.replaceWithText("file-db:" + database.getFullPathName() + "\n", false, false, "\n");
    return profile;
}

// zenity stood in for by a script alone on the program's PATH: it says it started, writes down its arguments
// and the window it is to stay above, then prints the path in "answer" and succeeds, or, without one, ends as
// a cancel does; it says it is done last. Only builtins of the shell, so that the stand-in forks nothing
// either.
juce::File standInZenity(const juce::File& folder)
{
    const auto script = folder.getChildFile("zenity");
    script.replaceWithText("#!/bin/sh\n"
                           "here=${0%/*}\n"
                           ": > \"$here/started\"\n"
                           "{ for word in \"$@\"; do printf '%s\\n' \"$word\"; done; "
                           "printf 'WINDOWID=%s\\n' \"$WINDOWID\"; } > \"$here/given\"\n"
                           "if read -r answer < \"$here/answer\"; then printf '%s\\n' \"$answer\"; status=0; "
                           "else status=1; fi\n"
                           ": > \"$here/done\"\n"
                           "exit $status\n",
                           false, false, "\n");
    script.setExecutePermission(true);
    return script;
}

// The scale the desktop keeps for the display in the test.
constexpr double desktopScale = 1.25;

juce::Point<int> atScale(juce::Point<int> logical)
{
    return (logical.toDouble() * desktopScale).roundToInt();
}

// The plug-in list's first row, in the window: the page at (4, 68), the table a quarter across and 27 pixels
// down, its header 28 pixels and its rows 22 high.
bool firstRowHasText(const juce::Image& photo)
{
    if (!photo.isValid())
        return false;
    for (int y = 68 + 27 + 28 + 4; y < 68 + 27 + 28 + 18; ++y)
        for (int x = 4 + 248 + 4; x < 4 + 248 + 300; ++x)
        {
            const auto at = atScale({x, y});
            if (photo.getPixelAt(at.x, at.y).getBrightness() < 0.4f)
                return true;
        }
    return false;
}

class ProgramForksDisplay : public PrivateDisplayTest
{
};
} // namespace

TEST_F(ProgramForksDisplay, NeitherADisplayChangeNorTheFileChooserForksTheProgram)
{
    if (jack_test::findOnPath("xsettingsd") == juce::File() || !juce::File("/usr/bin/dconf").existsAsFile())
        GTEST_SKIP() << "xsettingsd or dconf is not installed";
    const auto plugin = juce::File(TN_TEST_EFFECT);
    struct Case
    {
        const char* what;
        juce::String chosen; // where the chosen plug-in lies; empty for a cancel
    };
    const Case cases[] = {
        {"cancelled", {}},
        {"chosen", "odd folder's [name]/an effect, it's $HOME.so"},
    };
    for (const auto& [what, chosen] : cases)
    {
        SCOPED_TRACE(what);
        const auto home = makeUniqueTemporaryFolder("tonverra-forks-");
        const auto bin = home.getChildFile("bin");
        ASSERT_TRUE(bin.createDirectory());
        standInZenity(bin);
        const auto target = home.getChildFile(chosen);
        if (chosen.isNotEmpty())
        {
            ASSERT_TRUE(target.getParentDirectory().createDirectory());
            ASSERT_TRUE(plugin.copyFileTo(target));
            bin.getChildFile("answer").replaceWithText(target.getFullPathName() + "\n", false, false, "\n");
        }
        // The user accepted the agreement and left the program on its Plugins page.
        juce::PropertySet settings;
        settings.setValue("eula-standalone", "1.0.0");
        settings.setValue("startmode", 9);
        const auto settingsFile = home.getChildFile(".config/Quorvane/Tonverra.settings");
        ASSERT_TRUE(SettingsFile(settingsFile).write(settings));

        WindowManagerAtoms connection(screen->getName().toRawUTF8());
        auto* display = connection.getDisplay();
        ASSERT_NE(display, nullptr);
        DesktopSettingsDaemon daemon(screen->getName(), home, dpiSetting(98304));
        ASSERT_TRUE(pumpUntil(
            [&] { return !daemon.isRunning() || DesktopSettingsDaemon::served(display).getSize() > 0; },
            30000));
        ASSERT_TRUE(daemon.isRunning());
        sayWorkArea(display);

        const auto profile = desktopKeepingScale(home);
        ASSERT_TRUE(profile.existsAsFile());
        const auto forks = home.getChildFile("forks");
        auto environment = ProgramProcess::environmentWithHome(home, false);
        environment["DISPLAY"] = screen->getName().toStdString();
        environment["JACK_NO_START_SERVER"] = "1";
        environment["DCONF_PROFILE"] = profile.getFullPathName().toStdString();
        environment["PATH"] = bin.getFullPathName().toStdString(); // the program finds no other chooser
        environment["LD_PRELOAD"] = TN_FORK_RECORDER;
        environment["TN_FORK_RECORD"] = forks.getFullPathName().toStdString();
        // AddressSanitizer's runtime is to come first among the libraries; the recorder takes nothing of it.
        environment["ASAN_OPTIONS"] = environment["ASAN_OPTIONS"] + ":verify_asan_link_order=0";
        ProgramProcess program;
        ASSERT_TRUE(program.start(tonverraExecutable(), {}, environment));
        const Window window = programWindowOf(*driver, program);
        ASSERT_NE(window, 0u) << program.getStandardError();
        // The window at the scale the desktop keeps for the display.
        ASSERT_TRUE(pumpUntil([&] { return driver->screenBounds(window).getWidth() == 1200; }, 30000))
            << driver->screenBounds(window).toString();

        // The desktop's resolution changes: the framework finds the displays again. The program reads that
        // change before the click below, which comes after it on the display's connection.
        const auto before = DesktopSettingsDaemon::served(display);
        daemon.serve(dpiSetting(110592));
        ASSERT_TRUE(pumpUntil([&] { return DesktopSettingsDaemon::served(display) != before; }, 30000));
        // The window moves, and takes the scale of the display it is on then: the one the desktop keeps, so
        // that the clicks below land where they aim.
        // Asked again while it is elsewhere: the program may still be placing its window itself.
        const auto place = driver->screenBounds(window).getPosition() + juce::Point<int>(8, 8);
        juce::uint32 asked = 0;
        ASSERT_TRUE(pumpUntil(
            [&]
            {
                if (driver->screenBounds(window).getPosition() == place)
                    return true;
                if (juce::Time::getMillisecondCounter() - asked > 500)
                {
                    XMoveWindow(display, window, place.x, place.y);
                    XSync(display, False);
                    asked = juce::Time::getMillisecondCounter();
                }
                return false;
            },
            30000))
            << driver->screenBounds(window).toString();

        // "Add File", the fourth button below the plug-in list, until the chooser starts (the page may still
        // be coming up).
        const auto started = bin.getChildFile("started"), done = bin.getChildFile("done");
        for (int attempt = 0; attempt < 10 && !started.existsAsFile() && program.isRunning(); ++attempt)
        {
            driver->click(window, atScale({4 + 5 + 3 * 105 + 50, 68 + 594 - 27 + 11}));
            pumpUntil([&] { return started.existsAsFile(); }, 3000);
        }
        ASSERT_TRUE(pumpUntil([&] { return done.existsAsFile(); }, 60000)) << program.getStandardError();
        const auto given = bin.getChildFile("given");
        // The displays found again keep that scale.
        EXPECT_EQ(driver->screenBounds(window).getWidth(), 1200);
        const auto arguments = juce::StringArray::fromLines(given.loadFileAsString().trimEnd());
        EXPECT_TRUE(arguments.contains("--file-selection")) << arguments.joinIntoString("|");
        EXPECT_TRUE(arguments.contains("--title=Add Plugin")) << arguments.joinIntoString("|");
        EXPECT_TRUE(arguments.contains("--file-filter=*.so")) << arguments.joinIntoString("|");
        EXPECT_EQ(arguments[arguments.size() - 1], "WINDOWID=" + juce::String((juce::int64)window));

        // A chosen plug-in is checked by a child copy of the program and then listed: the list's first row
        // (below its header, left of any dialog the check shows) has text.
        if (chosen.isNotEmpty())
        {
            EXPECT_TRUE(pumpUntil([&] { return firstRowHasText(driver->photograph(window)); }, 60000))
                << program.getStandardError();
        }
        driver->requestClose(window);
        ASSERT_TRUE(program.waitForEnd(60000)) << "the program did not end on the close request";
        EXPECT_EQ(program.getExitCode(), 0) << program.getStandardError();

        // The recorder makes its file as it is loaded.
        ASSERT_TRUE(forks.existsAsFile()) << "the fork recorder was not loaded";
        EXPECT_EQ(forks.loadFileAsString(), "") << "the program forked its process";
        juce::PropertySet saved;
        juce::File keptAside;
        ASSERT_TRUE(SettingsFile(settingsFile).read(saved, keptAside));
        juce::StringArray listed;
        if (const auto xml = saved.getXmlValue("plugins64"))
        {
            juce::KnownPluginList known;
            known.recreateFromXml(*xml);
            for (const auto& type : known.getTypes())
                listed.add(type.fileOrIdentifier);
        }
        EXPECT_EQ(listed,
                  chosen.isNotEmpty() ? juce::StringArray(target.getFullPathName()) : juce::StringArray());
        home.deleteRecursively();
    }
}
