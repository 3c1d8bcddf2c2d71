// Quitting the real program while a hosted plug-in is slow or holds the message thread, run as a child
// process on the test's display with a temporary HOME: a quit that moves on is never cut, a quit that
// cannot move on still ends the program, and what the user had reaches the disk either way.
#include "ProgramHome.h"
#include "StarvedProcess.h"

#include "support/JackTestServer.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <functional>
#include <string>

// The X headers' macros would clash with the test framework's names, so they come last.
#include "support/PrivateDisplay.h"
#include "support/ProgramWindowFinder.h"
#include "support/WindowManagerAtoms.h"

namespace
{
const juce::MemoryBlock oldState("OLD-STATE", 9), newState("NEW-STATE", 9);

// A home with the slow-chunk instrument chosen, its calls as slow as the variables say; its trace file
// records each state call.
struct SlowChunkHome : ProgramHome
{
    explicit SlowChunkHome(const ProgramProcess::Environment& variables)
        : ProgramHome("fx_slowchunk", "TN Slow Chunk", oldState)
    {
        extraEnvironment = variables;
        extraEnvironment["TN_SLOW_CHUNK_TRACE"] = trace().getFullPathName().toStdString();
        extraEnvironment["TN_SLOW_CHUNK_STALL"] = stall().getFullPathName().toStdString();
    }
    juce::File trace() const { return folder.getChildFile("trace.txt"); }
    // While it exists, the plug-in never hands its state over.
    juce::File stall() const { return folder.getChildFile("stall"); }
    int traced(const juce::String& line) const
    {
        juce::StringArray lines;
        lines.addLines(trace().loadFileAsString());
        int count = 0;
        for (const auto& l : lines)
            count += l == line ? 1 : 0;
        return count;
    }
};

bool samePixels(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    if (!a.isValid() || !b.isValid())
        return false;
    for (int y = area.getY(); y < area.getBottom(); y += 2)
        for (int x = area.getX(); x < area.getRight(); x += 2)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

// The user opens the hosted instrument's editor with the Essentials page's "Show", beside the instrument's
// list; true once the plug-in has opened it. The window is 960 x 690 at the desktop's scale.
bool openInstrumentsEditor(ProgramProcess& program, const SlowChunkHome& home)
{
    DisplayDriver driver(juce::SystemStats::getEnvironmentVariable("DISPLAY", {}));
    Window window = 0;
    double scale = 0.0;
    if (!waitFor([&] { return (window = driver.findWindow("Tonverra", program.getProcessId())) != 0; },
                 30000) ||
        !waitFor(
            [&]
            {
                const auto size = driver.screenBounds(window);
                scale = size.getWidth() / 960.0;
                return scale >= 1.0 && std::abs(size.getHeight() - 690.0 * scale) <= 1.0;
            },
            30000))
        return false;
    const auto show = (juce::Point<double>(185, 521) * scale).roundToInt();
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        driver.click(window, show);
        if (waitFor([&] { return home.traced("editor open") > 0; }, 5000))
            return true;
    }
    return false;
}

// The program on a display of its own, driven as a user drives it: a way of ending may take that display
// away.
struct ProgramOnPrivateDisplay
{
    explicit ProgramOnPrivateDisplay(SlowChunkHome& programHome) : home(programHome)
    {
        home.extraEnvironment["DISPLAY"] = screen.getName().toStdString();
        home.extraEnvironment["JACK_NO_START_SERVER"] = "1";
    }

    bool start()
    {
        if (!home.startUntilLogged(program, "Init End"))
            return false;
        return waitFor([&] { return (window = driver->findWindow("Tonverra", program.getProcessId())) != 0; },
                       30000) &&
               waitFor([&] { return driver->screenBounds(window).getWidth() == 960; }, 30000);
    }

    // The test's own connection goes first: Xlib would end the test when it found the display gone.
    void endDisplay()
    {
        driver.reset();
        screen.stop();
    }

    // Clicks until the area shows something else than it did; false when it never does.
    bool clickUntilChanged(juce::Point<int> at, juce::Rectangle<int> area)
    {
        juce::Image before;
        // Painted once two photographs agree (the machine may be busy).
        if (!waitFor(
                [&]
                {
                    const auto photo = driver->photograph(window);
                    const bool settled = samePixels(photo, before, area);
                    before = photo;
                    return settled;
                },
                30000))
            return false;
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            driver->click(window, at);
            if (waitFor([&] { return !samePixels(driver->photograph(window), before, area); }, 5000))
                return true;
        }
        return false;
    }

    // The user's change: the Advanced page's octave button "1", which shifts the pitch by 12.
    bool shiftPitchUpAnOctave()
    {
        return clickUntilChanged(advancedTab.getCentre(), advancedTab) &&
               clickUntilChanged(octaveUp, pitchShiftRow);
    }

    // The octave button hands its value to the controller through an asynchronous notification, which a
    // busy program may not have run yet when the slider shows the change. The project's Save, clicked
    // until the saved project holds the value, shows that the controller has it; the project file then
    // goes back as it was, so that only the quit's own save can write the change. A Save that has asked
    // the plug-in for its state is awaited, however long the plug-in takes, and not clicked again: a
    // second Save would still run when the quit is asked for.
    bool waitUntilTheControllerHas(const juce::String& key, const juce::String& value)
    {
        const auto saved = home.projectFile().loadFileAsString();
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            const auto before = home.projectFile().loadFileAsString();
            const int asked = home.traced("get");
            const auto written = [&]
            {
                return home.projectFile().loadFileAsString() != before;
            };
            driver->click(window, projectSave);
            if (waitFor([&] { return home.traced("get") > asked || written(); }, 3000) &&
                waitFor(written, 60000) && home.projectValue(key) == value)
                return home.projectFile().replaceWithText(saved);
        }
        return false;
    }

    // Where the main window shows them: the tab (lit once chosen), the octave button, the pitch shift's
    // slider and the project's Save.
    const juce::Rectangle<int> advancedTab{110, 36, 102, 24}, pitchShiftRow{465, 494, 165, 24};
    const juce::Point<int> octaveUp{576, 531}, projectSave{405, 393};

    SlowChunkHome& home;
    PrivateDisplay screen;
    std::unique_ptr<DisplayDriver> driver = std::make_unique<DisplayDriver>(screen.getName());
    ProgramProcess program;
    Window window = 0;
};
} // namespace

// The plug-in takes 8 seconds to hand over its state at the quit: the quit waits for it, asks it once,
// saves the new state and ends as it always does.
TEST(QuitWatchdogDisplay, AQuitThatWaitsOnASlowStateCallFinishesWithTheNewState)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    SlowChunkHome home(ProgramProcess::Environment{{"TN_SLOW_CHUNK_GET_MS", "8000"}});

    ProgramProcess program;
    ASSERT_TRUE(home.startUntilLogged(program, "Init End")) << home.log();
    ASSERT_TRUE(home.log().contains("Loaded instrument: TN Slow Chunk (VST)"));
    home.trace().deleteFile();
    kill(program.getProcessId(), SIGTERM);
    ASSERT_TRUE(program.waitForEnd(90000)) << home.log();
    EXPECT_FALSE(program.endedBySignal());
    EXPECT_EQ(program.getExitCode(), 0);
    EXPECT_TRUE(home.log().contains("Exit End")) << home.log();
    EXPECT_FALSE(home.log().contains("Quit held up"));
    EXPECT_EQ(home.projectValue("instrumentstate64"), newState.toBase64Encoding());
    EXPECT_EQ(home.traced("get"), 1);
}

// SIGTERM while a hosted plug-in holds the message thread: the timer that would read the request never
// runs, so the signal itself must set the watchdog going. The settings and the project reach the disk.
TEST(QuitWatchdogDisplay, SigtermEndsTheProgramWhileTheMessageThreadIsHeld)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    SlowChunkHome home(ProgramProcess::Environment{});
    const auto hold = home.folder.getChildFile("hold");
    home.extraEnvironment["TN_SLOW_CHUNK_HOLD"] = hold.getFullPathName().toStdString();

    ProgramProcess program;
    ASSERT_TRUE(home.startUntilLogged(program, "Init End")) << home.log();
    hold.create(); // the message thread stops at its next look at the plug-in's program
    juce::Thread::sleep(2000);
    kill(program.getProcessId(), SIGTERM);
    const bool ended = program.waitForEnd(40000);
    if (!ended)
        program.kill();
    ASSERT_TRUE(ended) << home.log();
    EXPECT_FALSE(program.endedBySignal());
    EXPECT_TRUE(home.log().contains("Quit held up: saving the settings and the project as they are"));
    EXPECT_NE(home.settingsValue("startmode"), "<absent>");
    EXPECT_EQ(home.projectValue("instrumentplugin64"), "TN Slow Chunk (VST)");
    EXPECT_EQ(home.projectValue("instrumentstate64"), oldState.toBase64Encoding());
}

// A quit the watchdog has to cut, wherever a hosted plug-in holds the message thread: in its state call at
// the quit's save, or in another call before the save began (the plug-in's program, which the program asks
// twice a second). Every hosted plug-in whose state the quit had not taken yet is lost for that run: the
// cut run's log names each, and the next start tells the user each once. Its editor's close comes after
// the save: a quit held there keeps the state of the run and names nobody.
TEST(QuitWatchdogDisplay, ACutQuitTellsTheNextStartWhichPluginsStatesWereLost)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    enum class Held
    {
        inStateCall,
        inProgram,
        inEditorsClose
    };
    const struct
    {
        const char* what;
        const char* getChunkMs;
        Held held;
        bool withEffect;
    } cases[] = {
        {"held in the instrument's state call", "600000", Held::inStateCall, false},
        {"held in the instrument's program", "0", Held::inProgram, false},
        {"held in the instrument's editor's close", "0", Held::inEditorsClose, false},
        {"held in the instrument's state call, the effect's state not yet taken", "600000", Held::inStateCall,
         true},
    };
    const auto told = [](const juce::String& identifier)
    {
        return "When Tonverra last ended, the plug-in " + identifier +
               " had not handed over its state when the quit was held up and had to save without it";
    };
    const auto count = [](const juce::String& text, const juce::String& part)
    {
        int found = 0;
        for (int at = text.indexOf(part); at >= 0; at = text.indexOf(at + 1, part))
            ++found;
        return found;
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SlowChunkHome home(ProgramProcess::Environment{{"TN_SLOW_CHUNK_GET_MS", c.getChunkMs}});
        const auto hold = home.folder.getChildFile("hold");
        home.extraEnvironment[c.held == Held::inEditorsClose ? "TN_SLOW_CHUNK_HOLD_CLOSE"
                                                             : "TN_SLOW_CHUNK_HOLD"] =
            hold.getFullPathName().toStdString();
        if (c.held == Held::inEditorsClose)
            home.extraEnvironment["TN_SLOW_CHUNK_EDITOR"] = "1";
        juce::StringArray lost;
        if (c.held != Held::inEditorsClose)
            lost.add("TN Slow Chunk (VST)");
        if (c.withEffect)
        {
            ASSERT_TRUE(home.addEffect("fx_effect", "TN Test Effect"));
            lost.add("TN Test Effect (VST)");
        }

        ProgramProcess cut;
        ASSERT_TRUE(home.startUntilLogged(cut, "Init End")) << home.log();
        ASSERT_TRUE(home.log().contains("Loaded instrument: TN Slow Chunk (VST)")) << home.log();
        if (c.withEffect)
        {
            ASSERT_TRUE(home.log().contains("Loaded effect: TN Test Effect (VST)")) << home.log();
        }
        if (c.held == Held::inProgram)
        {
            ASSERT_TRUE(hold.create());
            ASSERT_TRUE(waitFor([&] { return home.traced("held") > 0; }, 30000));
        }
        if (c.held == Held::inEditorsClose)
        {
            ASSERT_TRUE(openInstrumentsEditor(cut, home)) << home.log();
            ASSERT_TRUE(hold.create());
        }
        kill(cut.getProcessId(), SIGTERM);
        const bool ended = cut.waitForEnd(60000);
        if (!ended)
            cut.kill();
        ASSERT_TRUE(ended) << home.log();
        EXPECT_EQ(cut.getExitCode(), 0);
        const auto cutLog = home.log();
        const auto cutAt = cutLog.indexOf("Quit held up");
        ASSERT_GE(cutAt, 0) << cutLog;
        for (const auto& identifier : lost)
            EXPECT_TRUE(cutLog.substring(cutAt).contains(identifier + " had not handed over its state"))
                << cutLog;
        EXPECT_EQ(cutLog.substring(cutAt).contains("had not handed over its state"), !lost.isEmpty())
            << cutLog;
        EXPECT_EQ(home.projectValue("instrumentstate64"),
                  (lost.isEmpty() ? newState : oldState).toBase64Encoding());

        hold.deleteFile();
        home.extraEnvironment["TN_SLOW_CHUNK_GET_MS"] = "0";
        for (int start = 0; start < 2; ++start)
        {
            SCOPED_TRACE(start == 0 ? "the next start" : "the one after");
            const int before = home.log().length();
            ProgramProcess next;
            ASSERT_TRUE(home.startUntilLogged(next, "Init End")) << home.log();
            kill(next.getProcessId(), SIGTERM);
            ASSERT_TRUE(next.waitForEnd(60000)) << home.log();
            const auto log = home.log().substring(before);
            for (const auto& identifier : lost)
                EXPECT_EQ(count(log, told(identifier)), start == 0 ? 1 : 0) << log;
            EXPECT_EQ(count(log, "had not handed over its state"), start == 0 ? lost.size() : 0) << log;
        }
    }
}

// Quit signals of every kind keep coming from the first request to the process's end, as from a desktop
// that ends its session: the quit saves once and the program ends with 0, also when a signal comes after
// the save, while the framework tears down.
TEST(QuitWatchdogDisplay, AFloodOfQuitSignalsEndsTheProgramWithZero)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    SlowChunkHome home(ProgramProcess::Environment{{"TN_SLOW_CHUNK_GET_MS", "2000"}});

    ProgramProcess program;
    ASSERT_TRUE(home.startUntilLogged(program, "Init End")) << home.log();
    home.trace().deleteFile();
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int sent = 0; program.isRunning() && sent < 30000; ++sent)
    {
        kill(program.getProcessId(), signals[sent % 3]);
        juce::Thread::sleep(1);
    }
    const bool ended = program.waitForEnd(60000);
    if (!ended)
        program.kill();
    ASSERT_TRUE(ended) << home.log();
    EXPECT_FALSE(program.endedBySignal()) << home.log();
    EXPECT_EQ(program.getExitCode(), 0);
    EXPECT_TRUE(home.log().contains("Exit End")) << home.log();
    EXPECT_FALSE(home.log().contains("Quit held up"));
    EXPECT_EQ(home.projectValue("instrumentstate64"), newState.toBase64Encoding());
    EXPECT_EQ(home.traced("get"), 1);
}

// The quit on a busy machine, where every step of the program waits long for a processor: a quit that
// moves on ends in order with the plug-in's new state, also when the plug-in's state call takes more
// than the grace (10 s) to get its share of a processor; a plug-in that never hands its state over is
// still cut once asked, within the grace and the save's (10 s a file) with room for the starved threads'
// waits.
TEST(QuitWatchdogDisplay, OnABusyMachineASlowQuitEndsInOrderAndAHangStillEnds)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    const struct
    {
        const char* name;
        ProgramProcess::Environment plugin;
        bool cut;
    } cases[] = {
        {"the state call works 300 ms on a processor", {{"TN_SLOW_CHUNK_GET_WORK_MS", "300"}}, false},
        {"the plug-in never hands over", {{"TN_SLOW_CHUNK_GET_MS", "600000"}}, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SlowChunkHome home(c.plugin);
        ProgramProcess program;
        ASSERT_TRUE(home.startUntilLogged(program, "Init End")) << home.log();
        home.trace().deleteFile();

        const StarvedProcess busy(program.getProcessId());
        kill(program.getProcessId(), SIGTERM);
        ASSERT_TRUE(waitFor([&] { return home.traced("get") > 0 || !program.isRunning(); }, 300000));
        ASSERT_EQ(home.traced("get"), 1) << "the quit ended before it asked the plug-in\n" << home.log();
        const auto asked = juce::Time::getMillisecondCounter();
        const bool ended = program.waitForEnd(300000);
        const auto took = juce::Time::getMillisecondCounter() - asked;
        if (!ended)
            program.kill();
        ASSERT_TRUE(ended) << home.log();
        EXPECT_EQ(program.describeEnd(), "exit code 0") << program.getStandardError() << "\n" << home.log();
        EXPECT_EQ(home.log().contains("Quit held up: saving the settings and the project as they are"), c.cut)
            << home.log();
        EXPECT_EQ(home.log().contains("Exit End"), !c.cut) << home.log();
        EXPECT_NE(home.settingsValue("startmode"), "<absent>");
        EXPECT_EQ(home.projectValue("instrumentstate64"), (c.cut ? oldState : newState).toBase64Encoding());
        if (c.cut)
        {
            EXPECT_LT(took, 60000u);
        }
    }
}

// The main window's close while a hosted plug-in holds the message thread: the close waits unread behind
// that thread. Held for long, the program still ends within seconds with its files written, also when the
// plug-in holds the start itself, before the pages are built; let go soon after the close, the program
// ends the usual way, so the close is neither lost nor doubled.
TEST(QuitWatchdogDisplay, TheMainWindowsCloseEndsTheProgramWhileTheMessageThreadIsHeld)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    const struct
    {
        const char* name;
        int heldBeforeCloseMs;
        int releasedAfterCloseMs; // negative: never
        bool heldFromTheStart;
    } cases[] = {{"held for longer than a quit may stand still", 12000, -1, false},
                 {"held while the program starts", 12000, -1, true},
                 {"let go two seconds after the close", 2000, 2000, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SlowChunkHome home(ProgramProcess::Environment{});
        const auto hold = home.folder.getChildFile("hold");
        home.extraEnvironment["TN_SLOW_CHUNK_HOLD"] = hold.getFullPathName().toStdString();
        if (c.heldFromTheStart)
            hold.create(); // the pages ask the plug-in for its program as they are built

        ProgramProcess program;
        ASSERT_TRUE(home.startUntilLogged(program, "Init End")) << home.log();
        const WindowManagerAtoms connection; // the test's own connection to the display
        const ProgramWindowFinder windows(connection.getDisplay());
        Window window = 0;
        for (int i = 0; i < 300 && (window = windows.find("Tonverra", program.getProcessId())) == 0; ++i)
            juce::Thread::sleep(100);
        ASSERT_NE(window, 0u);
        hold.create();
        juce::Thread::sleep(c.heldBeforeCloseMs);

        const auto asked = juce::Time::getMillisecondCounter();
        windows.requestClose(window);
        const bool letGo = c.releasedAfterCloseMs >= 0;
        if (letGo)
        {
            juce::Thread::sleep(c.releasedAfterCloseMs);
            hold.deleteFile();
        }
        const bool ended = program.waitForEnd(30000);
        const auto took = juce::Time::getMillisecondCounter() - asked;
        if (!ended)
            program.kill();
        ASSERT_TRUE(ended) << home.log();
        EXPECT_LT(took, letGo ? 20000u : 6000u);
        EXPECT_FALSE(program.endedBySignal());
        EXPECT_EQ(program.getExitCode(), 0) << program.getStandardError();
        EXPECT_EQ(home.log().contains("Quit held up: saving the settings and the project as they are"),
                  !letGo);
        EXPECT_EQ(home.log().contains("Exit End"), letGo);
        EXPECT_NE(home.settingsValue("startmode"), "<absent>");
        EXPECT_EQ(home.projectValue("instrumentplugin64"), "TN Slow Chunk (VST)");
        if (letGo)
        {
            EXPECT_EQ(home.projectValue("instrumentstate64"), newState.toBase64Encoding());
        }
    }
}

// The display goes away while a hosted plug-in holds the message thread: the message thread cannot meet
// the loss, so the close watcher's sight of it must set the watchdog going. The program ends within the
// watchdog's time with the settings and the user's change written, once the controller has the change.
TEST(QuitWatchdogDisplay, TheDisplaysEndEndsTheProgramWhileTheMessageThreadIsHeld)
{
    if (jack_test::findOnPath("Xvfb") == juce::File())
        GTEST_SKIP() << "Xvfb is not installed";
    SlowChunkHome home(ProgramProcess::Environment{});
    const auto hold = home.folder.getChildFile("hold");
    home.extraEnvironment["TN_SLOW_CHUNK_HOLD"] = hold.getFullPathName().toStdString();
    ProgramOnPrivateDisplay run(home);
    ASSERT_TRUE(run.screen.getName().isNotEmpty()) << "no virtual display could be started";
    ASSERT_TRUE(run.start()) << home.log();
    ASSERT_TRUE(run.shiftPitchUpAnOctave());
    ASSERT_TRUE(run.waitUntilTheControllerHas("pitchshift", "12")) << home.log();
    hold.create();
    ASSERT_TRUE(waitFor([&] { return home.traced("held") > 0; }, 30000));

    const auto lost = juce::Time::getMillisecondCounter();
    run.endDisplay();
    const bool ended = run.program.waitForEnd(60000);
    const auto took = juce::Time::getMillisecondCounter() - lost;
    if (!ended)
        run.program.kill();
    ASSERT_TRUE(ended) << home.log();
    // Ten seconds of a still heartbeat and a save that moves on, with room for a busy machine.
    EXPECT_LT(took, 30000u);
    EXPECT_FALSE(run.program.endedBySignal());
    EXPECT_EQ(run.program.getExitCode(), 0) << run.program.getStandardError();
    EXPECT_TRUE(home.log().contains("Quit held up: saving the settings and the project as they are"))
        << home.log();
    EXPECT_NE(home.settingsValue("startmode"), "<absent>");
    EXPECT_EQ(home.projectValue("pitchshift"), "12");
    // The state the plug-in handed over at the user's Save, which the project on disk does not hold.
    EXPECT_EQ(home.projectValue("instrumentstate64"), newState.toBase64Encoding());
}

// The display goes away while a plug-in takes its saved state back so slowly that the watchdog has to end
// the program: nobody asked it to quit, and the next start says what happened, not a quit.
TEST(QuitWatchdogDisplay, ADisplayLostDuringASlowRestoreIsToldAsSuchAtTheNextStart)
{
    if (jack_test::findOnPath("Xvfb") == juce::File())
        GTEST_SKIP() << "Xvfb is not installed";
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display for the next start";
    SlowChunkHome home(ProgramProcess::Environment{{"TN_SLOW_CHUNK_SET_MS", "120000"}});
    const auto testDisplay = juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).toStdString();
    {
        PrivateDisplay screen;
        ASSERT_TRUE(screen.getName().isNotEmpty()) << "no virtual display could be started";
        home.extraEnvironment["DISPLAY"] = screen.getName().toStdString();
        home.extraEnvironment["JACK_NO_START_SERVER"] = "1";
        ProgramProcess first;
        ASSERT_TRUE(first.start(tonverraExecutable(), {}, home.environment()));
        ASSERT_TRUE(waitFor([&] { return home.traced("set begin") > 0 || !first.isRunning(); }, 60000));
        ASSERT_TRUE(first.isRunning()) << home.log();
        screen.stop();
        const bool ended = first.waitForEnd(60000);
        if (!ended)
            first.kill();
        ASSERT_TRUE(ended) << home.log();
        EXPECT_FALSE(first.endedBySignal());
        EXPECT_EQ(first.getExitCode(), 0) << first.getStandardError();
    }

    home.extraEnvironment["DISPLAY"] = testDisplay;
    home.extraEnvironment["TN_SLOW_CHUNK_SET_MS"] = "0";
    const int logged = home.log().length();
    ProgramProcess second;
    ASSERT_TRUE(home.startUntilLogged(second, "Init End")) << home.log();
    const auto log = home.log().substring(logged);
    EXPECT_TRUE(
        log.contains("The plug-in TN Slow Chunk (VST) had not finished taking back its saved state when "
                     "the display went away and Tonverra had to end without it"))
        << log;
    EXPECT_FALSE(log.contains("at its quit")) << log;
    kill(second.getProcessId(), SIGTERM);
    ASSERT_TRUE(second.waitForEnd(60000));
    EXPECT_EQ(second.getExitCode(), 0);
}

// Every way the program is asked to end runs the one quit: the settings, the project with the user's
// change and the plug-in's new state are written, also when the plug-in takes 8 seconds to hand its state
// over and the request comes again meanwhile. Only the watchdog cuts a save short, when the plug-in never
// hands its state over; the user's change, the settings and the state the plug-in last handed over are
// written then too.
namespace
{
// One request to end the program.
struct Request
{
    enum Kind
    {
        none,
        closeWindow,
        signal,
        endDisplay
    } kind;
    int signalNumber;
};

struct WayOfEnding
{
    const char* name;
    Request first;
    Request again;  // once the quit asks the plug-in for its state
    int getChunkMs; // how long the plug-in takes to hand over its state
    bool cut;       // the plug-in never hands it over at the quit: the watchdog ends the save
};

const Request closeWindow{Request::closeWindow, 0}, endDisplay{Request::endDisplay, 0},
    nothing{Request::none, 0};
Request signalled(int number)
{
    return {Request::signal, number};
}

void PrintTo(const WayOfEnding& way, std::ostream* out)
{
    *out << way.name;
}

class EndingProgram : public ::testing::TestWithParam<WayOfEnding>
{
};
} // namespace

TEST_P(EndingProgram, KeepsTheNewStateAndTheUsersChange)
{
    if (jack_test::findOnPath("Xvfb") == juce::File())
        GTEST_SKIP() << "Xvfb is not installed";
    const auto& way = GetParam();
    SlowChunkHome home(ProgramProcess::Environment{{"TN_SLOW_CHUNK_GET_MS", std::to_string(way.getChunkMs)}});
    ProgramOnPrivateDisplay run(home);
    ASSERT_TRUE(run.screen.getName().isNotEmpty()) << "no virtual display could be started";
    ASSERT_TRUE(run.start()) << home.log();
    ASSERT_TRUE(home.log().contains("Loaded instrument: TN Slow Chunk (VST)"));
    ASSERT_TRUE(run.shiftPitchUpAnOctave());
    // The project's Save waits for the plug-in's state as well: where the quit is to be cut, the plug-in
    // hands its state over at this Save and never after.
    ASSERT_TRUE(run.waitUntilTheControllerHas("pitchshift", "12")) << home.log();
    if (way.cut)
    {
        ASSERT_TRUE(home.stall().create());
    }
    home.trace().deleteFile();

    const auto pid = run.program.getProcessId();
    const auto ask = [&](const Request& request)
    {
        if (request.kind == Request::closeWindow)
            run.driver->requestClose(run.window);
        else if (request.kind == Request::signal)
            kill(pid, request.signalNumber);
        else if (request.kind == Request::endDisplay)
            run.endDisplay();
    };
    ask(way.first);
    if (way.again.kind != Request::none)
    {
        ASSERT_TRUE(waitFor([&] { return home.traced("get") > 0 || !run.program.isRunning(); }, 30000));
        ask(way.again);
    }

    const bool ended = run.program.waitForEnd(60000);
    if (!ended)
        run.program.kill();
    ASSERT_TRUE(ended) << home.log();
    EXPECT_FALSE(run.program.endedBySignal()) << home.log();
    EXPECT_EQ(run.program.getExitCode(), 0) << run.program.getStandardError();
    EXPECT_EQ(home.log().contains("Quit held up: saving the settings and the project as they are"), way.cut)
        << home.log();
    EXPECT_EQ(home.log().contains("TN Slow Chunk (VST) had not handed over its state"), way.cut)
        << home.log();
    EXPECT_NE(home.settingsValue("windowx"), "<absent>");
    EXPECT_EQ(home.projectValue("pitchshift"), "12");
    EXPECT_EQ(home.projectValue("instrumentstate64"), newState.toBase64Encoding());
    EXPECT_EQ(home.traced("get"), 1) << "the quit asks the plug-in once, and no Save of the user's meanwhile";
}

INSTANTIATE_TEST_SUITE_P(
    EveryWay, EndingProgram,
    ::testing::Values(WayOfEnding{"CloseThenSigterm", closeWindow, signalled(SIGTERM), 8000, false},
                      WayOfEnding{"SigtermTwice", signalled(SIGTERM), signalled(SIGTERM), 8000, false},
                      WayOfEnding{"Sighup", signalled(SIGHUP), nothing, 8000, false},
                      WayOfEnding{"SighupTwice", signalled(SIGHUP), signalled(SIGHUP), 8000, false},
                      WayOfEnding{"SigintTwiceWhileThePluginNeverHandsOver", signalled(SIGINT),
                                  signalled(SIGINT), 0, true},
                      WayOfEnding{"TheDisplayEnds", endDisplay, nothing, 8000, false},
                      WayOfEnding{"CloseThenTheDisplayEnds", closeWindow, endDisplay, 8000, false}),
    [](const ::testing::TestParamInfo<WayOfEnding>& info) { return std::string(info.param.name); });

// The quit's save has the plug-in's state, then the plug-in holds the quit for 30 seconds as it is asked for
// its program: the watchdog ends the program with the new state in the project, and neither the cut run
// nor the next start calls that state lost.
TEST(QuitWatchdogDisplay, AQuitHeldAfterThePluginHandedItsStateOverLosesNothing)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    SlowChunkHome home(ProgramProcess::Environment{{"TN_SLOW_CHUNK_HOLD_AFTER_GET_MS", "30000"}});
    ProgramProcess cut;
    ASSERT_TRUE(home.startUntilLogged(cut, "Init End")) << home.log();
    kill(cut.getProcessId(), SIGTERM);
    const bool ended = cut.waitForEnd(60000);
    if (!ended)
        cut.kill();
    ASSERT_TRUE(ended) << home.log();
    EXPECT_EQ(cut.describeEnd(), "exit code 0");
    EXPECT_TRUE(home.log().contains("Quit held up")) << home.log();
    EXPECT_EQ(home.projectValue("instrumentstate64"), newState.toBase64Encoding());

    home.extraEnvironment.erase("TN_SLOW_CHUNK_HOLD_AFTER_GET_MS");
    const int logged = home.log().length();
    ProgramProcess next;
    ASSERT_TRUE(home.startUntilLogged(next, "Init End")) << home.log();
    kill(next.getProcessId(), SIGTERM);
    ASSERT_TRUE(next.waitForEnd(60000)) << home.log();
    EXPECT_FALSE(home.log().contains("had not handed over its state")) << home.log();
    EXPECT_FALSE(home.log().substring(logged).contains("is lost")) << home.log();
}
