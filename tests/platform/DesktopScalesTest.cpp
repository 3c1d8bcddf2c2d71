#include "platform/DesktopScales.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/LogLines.h"
#include "support/PrivateDisplay.h"

#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <X11/Xatom.h>

// The key's value as dconf prints it: each output's scale in eighths; anything else names no scale.
TEST(DesktopScales, ReadsEachOutputsScaleInEighths)
{
    using Scales = std::map<juce::String, double>;
    const std::vector<std::pair<juce::String, Scales>> cases = {
        {"{'screen': 12}\n", {{"screen", 1.5}}},
        {"{'eDP-1': 10, 'HDMI-1': 8}", {{"eDP-1", 1.25}, {"HDMI-1", 1.0}}},
        {"{'DP-2': 16}", {{"DP-2", 2.0}}},
        {"", {}},
        {"@a{si} {}", {}},
        {"{'eDP-1': 0, 'DP-1': -8, 'HDMI-1': 'twelve', 'DP-2': 12}", {{"DP-2", 1.5}}},
        {"[12]", {}},
        {"uint32 2", {}},
    };
    for (const auto& [value, scales] : cases)
        EXPECT_EQ(DesktopScales::parse(value), scales) << value;
}

// GNOME's global scale as gsettings prints it: the number after the type; its default 0 means automatic,
// no scale, so that the display's resolution decides.
TEST(DesktopScales, ReadsGnomesGlobalScaleAfterItsType)
{
    const std::vector<std::pair<juce::String, std::optional<double>>> cases = {
        {"uint32 2\n", 2.0}, {"uint32 0\n", std::nullopt}, {"uint32 1", 1.0},
        {"", std::nullopt},  {"uint32", std::nullopt},     {"uint32 0", std::nullopt},
    };
    for (const auto& [printed, scale] : cases)
        EXPECT_EQ(DesktopScales::parseGlobal(printed), scale) << printed;
}

// A display's scale: XSETTINGS' whole scale first, then Ubuntu's scale for the display's output, then GNOME's
// global scale, then GNOME's own automatic choice on X: 2 only from 192 dots per inch on a screen at least
// 1200 pixels tall, never more, and never 0.1 or less.
TEST(DesktopScales, DecidesADisplaysScaleFromTheKeysThenAsGnomesAutomaticScaleDoes)
{
    const std::map<juce::String, double> ubuntu = {{"eDP-1", 1.5}, {"HDMI-1", 1.25}};
    struct Case
    {
        const char* name;
        int xsettings;
        std::map<juce::String, double> outputScales;
        std::optional<double> gnome;
        juce::String output;
        double dpi;
        int height;
        double scale;
    };
    const Case cases[] = {
        {"XSETTINGS' whole scale comes first", 2, ubuntu, 3.0, "eDP-1", 288.0, 2160, 2.0},
        {"Ubuntu's scale for this output", 0, ubuntu, 2.0, "eDP-1", 288.0, 2160, 1.5},
        {"another output's: GNOME's", 0, ubuntu, 2.0, "DP-1", 96.0, 1080, 2.0},
        {"an output with no name: GNOME's", 0, {{"", 1.5}}, 2.0, "", 96.0, 1080, 2.0},
        {"GNOME's 1 before the resolution", 0, {}, 1.0, "DP-1", 288.0, 2160, 1.0},
        {"neither: 192 dpi, 1600 tall", 0, {}, std::nullopt, "DP-1", 192.0, 1600, 2.0},
        {"neither: 192 dpi in whole millimetres", 0, {}, std::nullopt, "DP-1", 191.4, 1200, 2.0},
        {"neither: 288 dpi, never above 2", 0, {}, std::nullopt, "DP-1", 288.0, 2160, 2.0},
        {"neither: 192 dpi, 1080 tall", 0, {}, std::nullopt, "DP-1", 192.0, 1080, 1.0},
        {"neither: a 14-inch 1080p panel, 157 dpi", 0, {}, std::nullopt, "DP-1", 157.0, 1080, 1.0},
        {"neither: 157 dpi, 1600 tall", 0, {}, std::nullopt, "DP-1", 157.0, 1600, 1.0},
        {"neither: 190 dpi", 0, {}, std::nullopt, "DP-1", 190.0, 1800, 1.0},
        {"neither: 40 dpi", 0, {}, std::nullopt, "DP-1", 40.0, 1080, 1.0},
        {"GNOME's 0.05: never 0.1 or less", 0, {}, 0.05, "DP-1", 96.0, 1080, 1.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(
            DesktopScales::decide(c.xsettings, c.outputScales, c.gnome, c.output, c.dpi, c.height), c.scale)
            << c.name;
}

namespace
{
// The desktop's settings database behind a profile that is a pipe: every read of the key, the framework's
// and ours, waits until the test answers one, as a read on a busy machine waits for its turn.
class SlowSettings
{
public:
    explicit SlowSettings(const juce::String& value)
    {
        const auto keyFiles = folder.getChildFile("keyfiles");
        keyFiles.createDirectory();
        keyFiles.getChildFile("scale").replaceWithText("[com/ubuntu/user-interface]\nscale-factor=" + value +
                                                       "\n");
        juce::ChildProcess compile;
        compiled = compile.start(juce::StringArray{"/usr/bin/dconf", "compile", database.getFullPathName(),
                                                   keyFiles.getFullPathName()}) &&
                   compile.waitForProcessToFinish(60000) && compile.getExitCode() == 0 &&
                   mkfifo(profile.getFullPathName().toRawUTF8(), 0600) == 0;
        setenv("DCONF_PROFILE", profile.getFullPathName().toRawUTF8(), 1);
    }

    ~SlowSettings()
    {
        endWaitingReads();
        if (answering.joinable())
        {
            // A reader of its own lets an answer no one asked for go.
            const int reader = open(profile.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK);
            answering.join();
            close(reader);
        }
        folder.deleteRecursively();
    }

    bool isReady() const { return compiled; }

    // The framework's reads that gave up still wait at the pipe: they are ended, so that the one answer
    // goes to the next read, and none after it is answered.
    void answerTheNextRead()
    {
        endWaitingReads();
        answering = std::thread(
            [this]
            {
                const int writer = open(profile.getFullPathName().toRawUTF8(), O_WRONLY);
                const auto line = "file-db:" + database.getFullPathName() + "\n";
                [[maybe_unused]] const auto written =
                    write(writer, line.toRawUTF8(), line.getNumBytesAsUTF8());
                close(writer);
            });
    }

private:
    // This process's own dconf and gsettings children.
    static void endWaitingReads()
    {
        for (const auto& entry :
             juce::RangedDirectoryIterator(juce::File("/proc"), false, "*", juce::File::findDirectories))
        {
            const auto stat = entry.getFile().getChildFile("stat").loadFileAsString();
            const auto name =
                stat.fromFirstOccurrenceOf("(", false, false).upToLastOccurrenceOf(")", false, false);
            const auto parent = stat.fromLastOccurrenceOf(")", false, false)
                                    .trim()
                                    .fromFirstOccurrenceOf(" ", false, false)
                                    .getIntValue();
            if (parent == getpid() && (name == "dconf" || name == "gsettings") &&
                entry.getFile().getFileName().containsOnly("0123456789"))
            {
                const pid_t pid = entry.getFile().getFileName().getIntValue();
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    }

    const juce::TemporaryFile folderName;
    const juce::File folder = [this]
    {
        folderName.getFile().createDirectory();
        return folderName.getFile();
    }();
    const juce::File database = folder.getChildFile("scale.db"), profile = folder.getChildFile("profile");
    bool compiled = false;
    std::thread answering;
};

struct ScaleCase
{
    const char* name;
    juce::String key;
    bool answered;
    std::string screen;
    int dpi;      // the screen's, 0 for the server's default (96)
    double found; // as the framework found the display
    double scale;
    juce::Rectangle<int> area;
    juce::String logged;
};

// In a process whose framework has not looked at any display yet: whether the display is found as the case
// expects; says what it found.
bool settlesAsExpected(const ScaleCase& c)
{
    PrivateDisplay screen(c.dpi, c.screen);
    setenv("DISPLAY", screen.getName().toRawUTF8(), 1);
    const WindowManagerAtoms atoms;
    // What a window manager says, for which alone the framework takes the displays' own scales.
    const long workArea[] = {0, 0, 1280, 1024};
    XChangeProperty(atoms.getDisplay(), DefaultRootWindow(atoms.getDisplay()),
                    XInternAtom(atoms.getDisplay(), "_NET_WORKAREA", False), XA_CARDINAL, 32, PropModeReplace,
                    (const unsigned char*)workArea, 4);
    XSync(atoms.getDisplay(), False);
    SlowSettings settings(c.key);
    // GNOME's scale, asked where the key names none for the display, is its default: 0, automatic.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    // The standalone program, for which alone the framework takes the desktop's scale.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase*
    {
        return nullptr;
    };
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto& displays = juce::Desktop::getInstance().getDisplays().displays;
    const auto found = displays.getFirst().scale;
    if (c.answered)
        settings.answerTheNextRead();
    juce::String logged;
    {
        const LogLines log;
        int settled = 0;
        DesktopScales scales([&] { ++settled; });
        // Read without holding the message thread: the call returns with the keys still being read, and
        // their answers come in on the message loop.
        const bool reading = scales.settle();
        const bool returnedBeforeTheAnswers = scales.isReading() && settled == 0;
        const auto until = juce::Time::getMillisecondCounter() + 60000;
        while (settled == 0 && juce::Time::getMillisecondCounter() < until)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        logged = log.get().joinIntoString("\n");
        std::cerr << "reading: " << reading << ", returned before the answers: " << returnedBeforeTheAnswers
                  << ", settled " << settled << " time(s)" << std::endl;
        if (!reading || !returnedBeforeTheAnswers || settled != 1)
            return false;
    }
    const auto& display = displays.getFirst();
    std::cerr << "found at " << found << "x; settled at " << display.scale << "x over "
              << display.totalArea.toString() << " (user area " << display.userArea.toString()
              << "); logged: " << logged << std::endl;
    // The framework gives GNOME's key 200 ms too: on a slow machine it takes the screen's resolution instead,
    // which the settled scale must not depend on.
    const bool foundAsAsked = juce::approximatelyEqual(found, c.found);
    const bool foundByResolution =
        juce::approximatelyEqual(found, std::round((c.dpi > 0 ? c.dpi : 96) / 96.0));
    const auto expectedLog = foundAsAsked                               ? c.logged
                             : juce::approximatelyEqual(found, c.scale) ? juce::String()
                                                                        : juce::String(", found at ");
    return settings.isReady() && (foundAsAsked || foundByResolution) && displays.size() == 1 &&
           juce::approximatelyEqual(display.scale, c.scale) && display.totalArea == c.area &&
           display.userArea == c.area &&
           (expectedLog.isEmpty() ? logged.isEmpty() : logged.contains(expectedLog));
}

[[noreturn]] void settleOnASlowDesktop(const ScaleCase& c)
{
    _exit(settlesAsExpected(c) ? 0 : 1);
}
} // namespace

// The framework gives up on its read of the key after 200 ms, and a busy machine's read takes longer: a
// display it found at 1x is given the scale the desktop keeps for it; one the key names no scale for, and
// every display when the key cannot be read at all, stays as the framework found it: with GNOME's scale at
// its automatic default, a screen of 192 dpi and 1200 pixels tall or more at 2x, a 14-inch 1080p panel at 1x.
TEST(DesktopScalesDisplay, ADisplayTheFrameworkMissedTheKeptScaleOfTakesIt)
{
    if (!juce::File("/usr/bin/dconf").existsAsFile())
        GTEST_SKIP() << "needs dconf";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string small = "1280x1024x24";
    const std::vector<ScaleCase> cases = {
        {"kept at 1.5x",
         "{'screen': 12}",
         true,
         small,
         0,
         1.0,
         1.5,
         {0, 0, 853, 683},
         "screen at 1.5x, found at 1x"},
        {"kept for another output", "{'HDMI-1': 12}", true, small, 0, 1.0, 1.0, {0, 0, 1280, 1024}, ""},
        {"not answered",
         "{'screen': 12}",
         false,
         small,
         0,
         1.0,
         1.0,
         {0, 0, 1280, 1024},
         "could not be read in time"},
        // The framework itself takes GNOME's 0 for 1x where it can ask (the program cannot).
        {"a dense screen, kept for another output",
         "{'HDMI-1': 12}",
         true,
         "2560x1600x24",
         192,
         1.0,
         2.0,
         {0, 0, 1280, 800},
         "screen at 2x, found at 1x"},
        {"a 14-inch 1080p panel, kept for another output",
         "{'HDMI-1': 12}",
         true,
         "1920x1080x24",
         157,
         1.0,
         1.0,
         {0, 0, 1920, 1080},
         ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(settleOnASlowDesktop(c), ::testing::ExitedWithCode(0), "");
    }
}
