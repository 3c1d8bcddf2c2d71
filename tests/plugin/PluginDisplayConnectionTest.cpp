// The plug-in's connection to the X display, as hosts see it: one that never shows the editor, one that
// runs without a display, one whose display ends while it renders, hosts that outlive their display, one
// whose report of a lost connection hands on to the plug-in's after it unloaded the plug-in, and hosts whose
// report leads back to the plug-in's as a later editor takes the report over.

#include "PluginHome.h"
#include "PluginTestSupport.h"
#include "RawHost.h"
#include "recognition/GuitarAudioFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// After the test framework, whose own names the X headers' macros would replace.
#include "support/PrivateDisplay.h"

#ifdef TN_PLUGIN_LIBRARY

namespace
{
const juce::File pluginFile{TN_PLUGIN_LIBRARY};
constexpr const char* displayZero = "/tmp/.X11-unix/X0";

// The X servers this process is connected to, one entry per connection: the name of each socket's peer
// that is a local X server's (":n" listens at /tmp/.X11-unix/Xn, in the abstract namespace and the file
// system).
std::vector<std::string> xConnections()
{
    std::vector<std::string> servers;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    {
        sockaddr_un peer{};
        socklen_t length = sizeof(peer);
        const int fd = std::atoi(entry.path().filename().c_str());
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sun_family != AF_UNIX ||
            length <= offsetof(sockaddr_un, sun_path))
            continue;
        const bool abstract = peer.sun_path[0] == 0;
        const std::string name =
            abstract ? std::string(peer.sun_path + 1, length - offsetof(sockaddr_un, sun_path) - 1)
                     : std::string(peer.sun_path);
        if (name.rfind("/tmp/.X11-unix/X", 0) == 0)
            servers.push_back(name);
    }
    return servers;
}

// Counts the connections to display ":0". Where no server answers there, this answers in its place and
// closes each connection at once, so that Xlib finds no display; where one does (as the tests' own display
// may be), the process's connections to it beyond those it had at the start count.
class DisplayZeroWatch
{
public:
    DisplayZeroWatch() : openBefore(openToDisplayZero())
    {
        listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, displayZero, std::strlen(displayZero));
        const auto length = (socklen_t)(offsetof(sockaddr_un, sun_path) + 1 + std::strlen(displayZero));
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener, 8) != 0)
        {
            close(listener);
            listener = -1;
            return;
        }
        acceptor = std::thread(
            [this]
            {
                for (int connection; (connection = accept(listener, nullptr, nullptr)) >= 0;)
                {
                    ++accepted;
                    close(connection);
                }
            });
    }
    ~DisplayZeroWatch()
    {
        if (listener < 0)
            return;
        shutdown(listener, SHUT_RDWR); // ends the accept
        acceptor.join();
        close(listener);
    }

    int count() const { return accepted.load() + openToDisplayZero() - openBefore; }

private:
    static int openToDisplayZero()
    {
        int open = 0;
        for (const auto& server : xConnections())
            open += server == displayZero ? 1 : 0;
        return open;
    }

    const int openBefore;
    int listener = -1;
    std::thread acceptor;
    std::atomic<int> accepted{0};
};

// Sets an environment variable, or takes it away, while it lives.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const char* value) : name(name)
    {
        if (const char* old = std::getenv(name))
            previous = old;
        had = std::getenv(name) != nullptr;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (had)
            setenv(name, previous.c_str(), 1);
        else
            unsetenv(name);
    }

private:
    const char* name;
    std::string previous;
    bool had = false;
};

// Guitar notes all through, at the rate the host renders.
std::vector<float> guitarSong(double rate, double seconds)
{
    std::vector<float> song((size_t)(rate * seconds), 0.0f);
    for (double at = 0.05; at < seconds - 0.5; at += 0.8)
        guitar_audio::addPluck(song, rate, at, 52 + (int)(at * 5) % 12, 0.4, at + 0.7);
    return song;
}

double energy(const std::vector<float>& samples)
{
    double sum = 0.0;
    for (const float s : samples)
        sum += (double)s * s;
    return sum;
}

// The host's report of a lost display connection: it carries on.
int hostsOwnReport(Display*)
{
    return 0;
}

// A host's window for the editor on a connection of the host's own, which comes through the display's end
// as a host's toolkit might: it reports the loss and carries on.
class HostWindow
{
public:
    explicit HostWindow(const juce::String& name) : display(XOpenDisplay(name.toRawUTF8()))
    {
        if (display == nullptr)
            return;
        XSetIOErrorHandler(hostsOwnReport);
        XSetIOErrorExitHandler(
            display, [](Display*, void*) {}, nullptr);
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 960, 562, 0, 0, 0);
        XMapWindow(display, window);
        XSync(display, False);
    }
    ~HostWindow()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }

    Display* display;
    Window window = 0;
};

TEST(PluginDisplayConnection, AHostThatNeverShowsTheEditorHasNoConnectionOfTheEditors)
{
    PluginHome home;
    PrivateDisplay screen;
    if (screen.getName().isEmpty())
        GTEST_SKIP() << "no virtual display could be started (is Xvfb installed?)";
    const ScopedVariable display("DISPLAY", screen.getName().toRawUTF8());
    const auto before = xConnections().size();
    const auto song = guitarSong(44100.0, 2.0);
    {
        RawHost host(pluginFile);
        ASSERT_TRUE(host.isOpen());
        EXPECT_EQ(xConnections().size(), before) << "opened";
        host.start(44100.0f, 256);
        for (size_t at = 0; at + 256 <= song.size(); at += 256)
            host.process(song.data() + at, 256);
        EXPECT_GT(host.getChunk().getSize(), 8u);
        host.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // a few passes of the plug-in's loop
        EXPECT_EQ(xConnections().size(), before) << "resumed, rendered, saved, suspended";

        // Shown, the editor connects to the display that DISPLAY names.
        const HostWindow window(screen.getName());
        ASSERT_NE(window.display, nullptr);
        ASSERT_EQ(host.getEffect().dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(window.window)), 1);
        EXPECT_EQ(xConnections().size(), before + 2) << "the host's window and the editor";
        host.getEffect().dispatch(effEditClose);
    }
    EXPECT_EQ(xConnections().size(), before) << "closed";
    // The report of a lost connection, which the plug-in took over for its own, is the host's again.
    EXPECT_EQ(XSetIOErrorHandler(nullptr), hostsOwnReport);
}

TEST(PluginDisplayConnection, WithoutADisplayTheEditorCannotOpenAndTheSoundGoesOn)
{
    PluginHome home;
    const DisplayZeroWatch displayZeroWatch;
    const ScopedVariable display("DISPLAY", nullptr);
    const auto before = xConnections().size();
    const auto song = guitarSong(44100.0, 2.0);
    RawHost host(pluginFile);
    ASSERT_TRUE(host.isOpen());
    host.start(44100.0f, 256);
    std::vector<float> output;
    for (size_t at = 0; at + 256 <= song.size(); at += 256)
    {
        if (at == 256 * 40)
        {
            ERect* rect = nullptr;
            host.getEffect().dispatch(effEditGetRect, 0, 0, &rect);
            EXPECT_EQ(host.getEffect().dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(1)), 0);
            host.getEffect().dispatch(effEditIdle);
            host.getEffect().dispatch(effEditClose);
        }
        host.process(song.data() + at, 256);
        if (at >= 256 * 40)
            output.insert(output.end(), host.left.begin(), host.left.end());
    }
    EXPECT_GT(energy(output), 0.0) << "silent after the editor's attempt";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(displayZeroWatch.count(), 0) << "connected to :0, which no one named";
    EXPECT_EQ(xConnections().size(), before);
}

// A host renders a song on a display of its own, the editor shown or never shown, and the display ends a
// quarter of the way through. It ends with exit code 0 once every block came back written and the song
// sounded on after the end, the plug-in let go of the lost connection and, the editor shown, showed it again
// on a display that came back; 3 when the plug-in did not open, 4 when its output fell short, 5 when it
// kept the lost connection, 6 when the editor did not show again.
[[noreturn]] void renderWhileTheDisplayEnds(bool editorShown)
{
    const auto others = xConnections().size(); // the test program's own
    PrivateDisplay screen;
    if (screen.getName().isEmpty())
        std::_Exit(3);
    setenv("DISPLAY", screen.getName().toRawUTF8(), 1);
    auto host = std::make_unique<RawHost>(pluginFile);
    if (!host->isOpen())
        std::_Exit(3);
    auto& effect = host->getEffect();
    std::unique_ptr<HostWindow> window;
    if (editorShown)
    {
        window = std::make_unique<HostWindow>(screen.getName());
        if (window->display == nullptr || effect.dispatch(effEditOpen, 0, 0, (void*)window->window) != 1)
            std::_Exit(3);
    }
    const auto idle = [&]
    {
        if (editorShown)
            effect.dispatch(effEditIdle);
    };

    const auto song = guitarSong(44100.0, 8.0);
    const size_t blocks = song.size() / 256, displayEnds = blocks / 4;
    host->start(44100.0f, 256);
    bool written = true;
    std::vector<float> afterTheEnd;
    for (size_t block = 0; block < blocks; ++block)
    {
        if (block == displayEnds)
        {
            screen.stop();
            for (int i = 0; i < 20; ++i) // the host's interface and the plug-in's loop meet the end
            {
                idle();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (block % 8 == 0)
            idle();
        host->process(song.data() + block * 256, 256);
        for (const float s : host->left)
            written = written && std::isfinite(s) && s != 9.0f;
        if (block > displayEnds)
            afterTheEnd.insert(afterTheEnd.end(), host->left.begin(), host->left.end());
    }
    if (!written || energy(afterTheEnd) <= 0.0)
        std::_Exit(4);
    // The plug-in let go of the connection it lost; the host's own is all that is left.
    if (xConnections().size() != others + (editorShown ? 1u : 0u))
        std::_Exit(5);
    if (editorShown)
    {
        // The host shows the editor again, on a display that came back.
        PrivateDisplay again;
        setenv("DISPLAY", again.getName().toRawUTF8(), 1);
        const HostWindow newWindow(again.getName());
        if (newWindow.display == nullptr || effect.dispatch(effEditOpen, 0, 0, (void*)newWindow.window) != 1)
            std::_Exit(6);
        for (int i = 0; i < 20; ++i)
        {
            idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        effect.dispatch(effEditClose);
    }
    host.reset();
    window.reset();
    // The verdict is given: the test program's own framework, set up for the whole binary and never torn
    // down in this child, is not this host's to end.
    std::_Exit(0);
}

// Ends the process with code 7 should the host calls made from its start to its return take longer than a
// bound far beyond their time on a busy machine: a call that waits for a thread stuck on a lost display never
// returns.
class CallWatch
{
public:
    CallWatch()
    {
        std::thread(
            [this]
            {
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (!returned.load() && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (!returned.load())
                    std::_Exit(7);
            })
            .detach();
    }
    void allReturned() { returned = true; }

private:
    std::atomic<bool> returned{false};
};

// A host that outlives its display: its report of a lost connection returns and its own connection's end
// lets it go on. Its interface went with the display, so it idles the editor no more, or a few times before
// it notices, and closes it; the sound goes on. Some set their report after the plug-in's editor took the
// display (a toolkit starting late), over the plug-in's.
struct OutlivingHost
{
    const char* name;
    bool reportSetOverThePlugIns;
    bool idlesAfterTheEnd;
};

// Ends with exit code 0 once every call after the display's end returned, the plug-in let go of the lost
// connection and the sound went on; 3 when the plug-in or its editor did not open, 4 when it fell silent, 5
// when it kept the lost connection, 7 when a call never returned.
[[noreturn]] void outliveTheDisplay(const OutlivingHost& kind)
{
    const auto others = xConnections().size(); // the test program's own
    PrivateDisplay screen;
    if (screen.getName().isEmpty())
        std::_Exit(3);
    setenv("DISPLAY", screen.getName().toRawUTF8(), 1);
    const HostWindow window(screen.getName());
    auto host = std::make_unique<RawHost>(pluginFile);
    if (window.display == nullptr || !host->isOpen())
        std::_Exit(3);
    auto& effect = host->getEffect();
    const auto idle = [&]
    {
        for (int i = 0; i < 20; ++i)
        {
            effect.dispatch(effEditIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    host->start(44100.0f, 256);
    if (effect.dispatch(effEditOpen, 0, 0, (void*)window.window) != 1)
        std::_Exit(3);
    idle();
    if (kind.reportSetOverThePlugIns)
        XSetIOErrorHandler(hostsOwnReport);

    screen.stop();
    // Its number is free for another test's display, which the editor must not reach for.
    unsetenv("DISPLAY");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    CallWatch watch;
    if (kind.idlesAfterTheEnd)
        idle();
    effect.dispatch(effEditClose);
    host->stop();
    // The plug-in's loop, which runs the messages again, lets go of the lost connection: the host's window's
    // is left.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (xConnections().size() != others + 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (xConnections().size() != others + 1)
        std::_Exit(5);
    ERect* rect = nullptr;
    effect.dispatch(effEditGetRect, 0, 0, &rect);
    const auto song = guitarSong(44100.0, 2.0);
    host->start(44100.0f, 256);
    std::vector<float> output;
    for (size_t at = 0; at + 256 <= song.size(); at += 256)
    {
        host->process(song.data() + at, 256);
        output.insert(output.end(), host->left.begin(), host->left.end());
    }
    host.reset();
    watch.allReturned();
    std::_Exit(energy(output) > 0.0 ? 0 : 4);
}

// What a host's toolkit set up after the editor was shown found in place, and hands each report on to.
XIOErrorHandler reportFoundByTheHost = nullptr;

int reportHandedOn(Display* display)
{
    return reportFoundByTheHost != nullptr ? reportFoundByTheHost(display) : 0;
}

// A host shows the editor and unloads the plug-in; then it does so again, but sets a report of its own that
// hands on to the one it found while the editor is shown, and later loses its display. It ends with exit
// code 0 once its report came through and the first unload left the library unmapped; 3 when the plug-in or
// its editor did not open, 6 when the first unload kept the library.
[[noreturn]] void loseTheDisplayAfterTheUnload()
{
    PrivateDisplay screen;
    if (screen.getName().isEmpty())
        std::_Exit(3);
    setenv("DISPLAY", screen.getName().toRawUTF8(), 1);
    const HostWindow window(screen.getName());
    for (const bool handsOn : {false, true})
    {
        auto host = std::make_unique<RawHost>(pluginFile);
        if (window.display == nullptr || !host->isOpen() ||
            host->getEffect().dispatch(effEditOpen, 0, 0, (void*)window.window) != 1)
            std::_Exit(3);
        host->getEffect().dispatch(effEditIdle);
        if (handsOn)
            reportFoundByTheHost = XSetIOErrorHandler(reportHandedOn);
        host->getEffect().dispatch(effEditClose);
        host.reset();
        if (!handsOn && isMapped(pluginFile))
            std::_Exit(6);
    }

    screen.stop();
    XSync(window.display, False); // the host meets its connection's end
    std::_Exit(0);
}

// How the bare host of the fixtures that loses its display (fixtures/DisplayLossHost.cpp) ended after the
// given steps, with the given plug-in libraries or none: "exit code n", "signal n", or "did not end" within
// 40 s, far beyond its time on a busy machine.
std::string loseTheDisplayInABareHost(const char* steps, const std::vector<std::string>& libraries)
{
    std::vector<char*> argv{const_cast<char*>(TN_DISPLAY_LOSS_HOST), const_cast<char*>(steps)};
    for (const auto& library : libraries)
        argv.push_back(const_cast<char*>(library.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started)
        return "not started";
    int status = 0;
    bool ended = false;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(40);
         !(ended = waitpid(pid, &status, WNOHANG) == pid) && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!ended)
    {
        kill(pid, SIGKILL); // its display ends with it
        waitpid(pid, nullptr, 0);
        return "did not end";
    }
    return WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                             : "signal " + std::to_string(WTERMSIG(status));
}

bool xvfbInstalled()
{
    const auto path =
        juce::StringArray::fromTokens(juce::SystemStats::getEnvironmentVariable("PATH", {}), ":", "");
    return std::any_of(path.begin(), path.end(),
                       [](auto& f) { return juce::File(f).getChildFile("Xvfb").existsAsFile(); });
}

TEST(PluginDisplayConnection, AHostThatOutlivesItsDisplayGetsEveryCallBack)
{
    // Each host runs in a new process of its own, which starts its own display.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    PluginHome home;
    if (!xvfbInstalled())
        GTEST_SKIP() << "Xvfb is not installed";
    const OutlivingHost hosts[] = {
        {"closes the editor without idling it again", false, false},
        {"set its report over the plug-in's, idles, closes", true, true},
        {"set its report over the plug-in's, closes", true, false},
    };
    for (const auto& kind : hosts)
    {
        SCOPED_TRACE(kind.name);
        EXPECT_EXIT(outliveTheDisplay(kind), ::testing::ExitedWithCode(0), "");
    }
}

TEST(PluginDisplayConnection, AHostsReportHandedOnToThePlugInsStillWorksOnceTheHostUnloadedIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    PluginHome home;
    if (!xvfbInstalled())
        GTEST_SKIP() << "Xvfb is not installed";
    EXPECT_EXIT(loseTheDisplayAfterTheUnload(), ::testing::ExitedWithCode(0), "");
}

// Hosts whose report of a lost connection leads back to the plug-in's: one set over the plug-in's that hands
// on to it, found in place as a later editor takes the report over; or another copy of the plug-in loaded
// from another path, whose report hands on to this copy's while this copy's hands on to it. Each ends after
// its display as the same host ends without the plug-in (whose steps on a plug-in do nothing).
TEST(PluginDisplayConnection, AHostWhoseReportLeadsBackToThePlugInsEndsAsItWouldWithoutIt)
{
    PluginHome home;
    if (!xvfbInstalled())
        GTEST_SKIP() << "Xvfb is not installed";
    // Two copies at two paths: two libraries, each with statics of its own.
    const auto copies = home.home.folder.getChildFile("copies");
    std::vector<std::string> twoCopies;
    for (const char* name : {"a", "b"})
    {
        const auto copy = copies.getChildFile(name).getChildFile(pluginFile.getFileName());
        ASSERT_TRUE(copy.getParentDirectory().createDirectory() && pluginFile.copyFileTo(copy));
        twoCopies.push_back(copy.getFullPathName().toStdString());
    }
    const std::vector<std::string> oneCopy{pluginFile.getFullPathName().toStdString()};
    struct Row
    {
        const char* name;
        const char* steps;
        const std::vector<std::string>& libraries;
    };
    const Row rows[] = {
        {"hands on over the plug-in's, a new editor, survives",
         "surviving goes-on open-A editor-A hands-on close-A open-A editor-A lose", oneCopy},
        {"hands on over the plug-in's, a new editor, ended by Xlib",
         "surviving open-A editor-A hands-on close-A open-A editor-A lose", oneCopy},
        {"two copies, a new editor of the first, survives",
         "surviving goes-on open-A editor-A open-B editor-B close-A open-A editor-A lose", twoCopies},
        {"two copies, a new editor of the first, no report of the host's",
         "open-A editor-A open-B editor-B close-A open-A editor-A lose", twoCopies},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const auto without = loseTheDisplayInABareHost(row.steps, {});
        EXPECT_NE(without, "did not end");
        EXPECT_EQ(loseTheDisplayInABareHost(row.steps, row.libraries), without);
    }
}

TEST(PluginDisplayConnection, AHostWhoseDisplayEndsMidRenderFinishesWithAllItsOutput)
{
    // Each host runs in a new process of its own, which starts its own display.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    PluginHome home;
    if (!xvfbInstalled())
        GTEST_SKIP() << "Xvfb is not installed";
    for (const bool editorShown : {false, true})
    {
        SCOPED_TRACE(editorShown ? "editor shown" : "editor never shown");
        EXPECT_EXIT(renderWhileTheDisplayEnds(editorShown), ::testing::ExitedWithCode(0), "");
    }
}
} // namespace

#endif
