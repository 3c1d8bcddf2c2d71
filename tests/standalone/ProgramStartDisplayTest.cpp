// A normal start of the real program on a virtual display of the test's own, driven from outside as a
// user would: the window opens with the agreement page, a click accepts the agreement, the window's close
// request ends the program cleanly, and the settings it wrote hold the agreement and the window's place.
#include "ProgramProcess.h"
#include "ProgramWindow.h"

#include "support/GuiTestSupport.h"
#include "support/JackTestServer.h"
#include "support/PrivateDisplayTest.h"
#include "support/UniqueTemporaryFolder.h"

#include <csignal>
#include <memory>

namespace
{
juce::String settingOf(const juce::XmlElement& settings, const juce::String& key)
{
    auto* value = settings.getChildByAttribute("name", key);
    return value != nullptr ? value->getStringAttribute("val") : juce::String("<missing>");
}

class ProgramStartDisplay : public PrivateDisplayTest
{
protected:
    // The program's environment: a temporary HOME, the private display, and no JACK server started.
    ProgramProcess::Environment environmentFor(const juce::File& home) const
    {
        auto environment = ProgramProcess::environmentWithHome(home, false);
        environment["DISPLAY"] = screen->getName().toStdString();
        environment["JACK_NO_START_SERVER"] = "1";
        return environment;
    }
};
} // namespace

TEST_F(ProgramStartDisplay, AgreementIsAcceptedAndACloseRequestEndsTheProgramWithItsSettingsWritten)
{

    const auto home = makeUniqueTemporaryFolder("tonverra-start-");
    const auto environment = environmentFor(home);

    ProgramProcess program;
    ASSERT_TRUE(program.start(tonverraExecutable(), {}, environment));

    const Window window = programWindowOf(*driver, program);
    ASSERT_NE(window, 0u) << program.getStandardError();
    // The window maps first and takes its layout's size a moment later.
    EXPECT_TRUE(pumpUntil([&] { return driver->screenBounds(window).getWidth() == 960; }, 10000));
    const auto bounds = driver->screenBounds(window);
    EXPECT_EQ(bounds.getWidth(), 960);
    EXPECT_EQ(bounds.getHeight(), 690);

    // The agreement page fills the main component's page area (4, 68, 952, 594); its button sits
    // centred 20 pixels below the agreement text, which ends 105 pixels above the page's bottom.
    const int pageWidth = 952, pageHeight = 594;
    const int textTop = juce::roundToInt(pageWidth * 0.35 * 0.5);
    const juce::Point<int> button(4 + pageWidth / 2, 68 + textTop + (pageHeight - textTop - 105) + 20 + 12);

    // Painted once the page's light background shows and two photographs agree (the machine may be busy).
    juce::Image shown;
    ASSERT_TRUE(pumpUntil(
        [&]
        {
            const auto photo = driver->photograph(window);
            const bool settled =
                shown.isValid() && photo.isValid() &&
                photo.getPixelAt(20, 100) == shown.getPixelAt(20, 100) &&
                photo.getPixelAt(button.x, button.y) == shown.getPixelAt(button.x, button.y) &&
                photo.getPixelAt(20, 100).getBrightness() > 0.5f;
            shown = photo;
            return settled;
        },
        30000));
    writeSnapshot(shown, "-agreement");

    // A click on the button shows the Essentials page, whose background is dark where the agreement
    // page's is light.
    auto agreementShown = [&]
    {
        return driver->photograph(window).getPixelAt(20, 100).getBrightness() > 0.5f;
    };
    for (int attempt = 0; attempt < 5 && agreementShown(); ++attempt)
    {
        driver->click(window, button);
        pumpUntil([&] { return !agreementShown(); }, 3000);
    }
    pumpFor(1000); // the page settles
    writeSnapshot(driver->photograph(window), "-essentials");

    driver->requestClose(window);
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
    EXPECT_TRUE(log.contains("Exit End")) << log;
    // What is tracked is information; a normal start logs no error about it.
    EXPECT_TRUE(log.contains("Info: Tracking guitar instrument")) << log;
    EXPECT_FALSE(log.contains("Error: Tracking")) << log;
    EXPECT_TRUE(folder.getChildFile("TNProjects/Default.tnproject").existsAsFile());
    home.deleteRecursively();
}

TEST_F(ProgramStartDisplay, TheSystemsQuitRequestEndsTheProgramAsItsCloseButtonDoes)
{

    const auto home = makeUniqueTemporaryFolder("tonverra-quit-");
    const auto environment = environmentFor(home);

    ProgramProcess program;
    ASSERT_TRUE(program.start(tonverraExecutable(), {}, environment));
    ASSERT_NE(programWindowOf(*driver, program), 0u) << program.getStandardError();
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

// The X errors the program meets, counts included, go into its log file as well as to standard error, so
// that a user's report carries them: here its window is taken away under it, as a crashing desktop or a
// hosted plug-in's renderer may do to a window, and every request on it fails from then on.
TEST_F(ProgramStartDisplay, XErrorsTheProgramMeetsAreInItsLogFile)
{
    const auto home = makeUniqueTemporaryFolder("tonverra-xerrors-");
    ProgramProcess program;
    ASSERT_TRUE(program.start(tonverraExecutable(), {}, environmentFor(home)));
    const Window window = programWindowOf(*driver, program);
    ASSERT_NE(window, 0u) << program.getStandardError();
    pumpFor(1000);

    driver->destroy(window);
    pumpFor(1500);
    kill(program.getProcessId(), SIGTERM);
    ASSERT_TRUE(program.waitForEnd(30000)) << "the program did not end on SIGTERM";
    EXPECT_FALSE(program.endedBySignal());

    const auto log = home.getChildFile(".config/Quorvane/Tonverra Log Standalone.txt").loadFileAsString();
    int told = 0;
    for (const auto& line : juce::StringArray::fromLines(juce::String(program.getStandardError())))
        if (line.startsWith("X error"))
        {
            ++told;
            EXPECT_TRUE(log.contains(line)) << line;
        }
    EXPECT_GT(told, 0) << program.getStandardError();
    // How often a request fails again depends on how busy the machine is: one repeat is a count too.
    EXPECT_TRUE(log.contains(" more times: ") || log.contains(" more time: "))
        << "the counts of repeats are logged too:\n"
        << log;
    home.deleteRecursively();
}

TEST_F(ProgramStartDisplay, TwoInstancesRunSideBySide)
{
    const auto home = makeUniqueTemporaryFolder("tonverra-two-");
    const auto environment = environmentFor(home);

    ProgramProcess first, second;
    ASSERT_TRUE(first.start(tonverraExecutable(), {}, environment));
    ASSERT_TRUE(pumpUntil([&] { return driver->findWindow("Tonverra", first.getProcessId()) != 0; }, 30000));
    // The second start is a program of its own, not a message to the first.
    ASSERT_TRUE(second.start(tonverraExecutable(), {}, environment));
    ASSERT_TRUE(pumpUntil([&] { return driver->findWindow("Tonverra", second.getProcessId()) != 0; }, 30000))
        << second.getStandardError();
    EXPECT_TRUE(first.isRunning());

    for (auto* program : {&second, &first})
    {
        kill(program->getProcessId(), SIGTERM);
        ASSERT_TRUE(program->waitForEnd(30000));
        EXPECT_EQ(program->getExitCode(), 0) << program->describeEnd() << "\n" << program->getStandardError();
    }
    home.deleteRecursively();
}

// The window is first shown where it was left, never somewhere else first, with no window manager and under
// one that frames it; there it stays, and the place stored at the end is the same, so it does not creep from
// run to run.
TEST_F(ProgramStartDisplay, TheWindowAppearsFirstWhereItWasLeft)
{
    for (const bool framed : {false, true})
    {
        SCOPED_TRACE(framed ? "under a window manager" : "without a window manager");
        const auto windowManagerHome = makeUniqueTemporaryFolder("tonverra-wm-");
        ProgramProcess windowManager;
        if (framed)
        {
            const auto openbox = jack_test::findOnPath("openbox");
            if (openbox == juce::File())
                GTEST_SKIP() << "openbox is not installed";
            auto environment = ProgramProcess::environmentWithHome(windowManagerHome, false);
            environment["DISPLAY"] = screen->getName().toStdString();
            ASSERT_TRUE(windowManager.start(openbox.getFullPathName(), {"--sm-disable"}, environment));
            ASSERT_TRUE(pumpUntil([&] { return driver->hasWindowManager(); }, 30000));
        }

        const auto home = makeUniqueTemporaryFolder("tonverra-place-");
        const auto settings = home.getChildFile(".config/Quorvane/Tonverra.settings");
        settings.getParentDirectory().createDirectory();
        settings.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                                 "  <VALUE name=\"eula-standalone\" val=\"1.0.0\"/>\n"
                                 "  <VALUE name=\"updatecheck\" val=\"0\"/>\n"
                                 "  <VALUE name=\"windowx\" val=\"40\"/>\n"
                                 "  <VALUE name=\"windowy\" val=\"60\"/>\n</PROPERTIES>\n");
        const juce::Point<int> left(40, 60);

        ProgramProcess program;
        ASSERT_TRUE(program.start(tonverraExecutable(), {}, environmentFor(home)));
        // Looked for every few milliseconds from the start: a window shown elsewhere first is seen there.
        Window window = 0;
        const auto started = juce::Time::getMillisecondCounter();
        while ((window = driver->findWindow("Tonverra", program.getProcessId())) == 0 &&
               program.isRunning() && juce::Time::getMillisecondCounter() - started < 30000)
            juce::Thread::sleep(2);
        ASSERT_NE(window, 0u) << program.getStandardError();
        EXPECT_EQ(driver->screenBounds(window).getPosition(), left) << "as first seen";
        pumpFor(1000);
        EXPECT_EQ(driver->screenBounds(window).getPosition(), left) << "a second later";

        kill(program.getProcessId(), SIGTERM);
        ASSERT_TRUE(program.waitForEnd(30000));
        EXPECT_EQ(program.getExitCode(), 0) << program.describeEnd() << "\n" << program.getStandardError();
        const auto stored = juce::XmlDocument::parse(settings);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(settingOf(*stored, "windowx"), "40");
        EXPECT_EQ(settingOf(*stored, "windowy"), "60");
        home.deleteRecursively();
        windowManager.kill();
        windowManager.waitForEnd(10000);
        windowManagerHome.deleteRecursively();
    }
}
