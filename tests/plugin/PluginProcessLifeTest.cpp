// The plug-in library over the whole life of a host's process: hosts that end with an instance still
// open, also from inside a call into the plug-in, hosts that open its editor, and hosts that unload the
// library after saving and load it again.

#include "PluginHome.h"
#include "support/TestPaths.h"
#include "PluginTestSupport.h"
#include "RawHost.h"
#include "recognition/GuitarAudioFixture.h"
#include "support/NotewrightStateText.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// After the test framework, whose own names the X headers' macros would replace.
#include "support/PrivateDisplay.h"

#ifdef TN_PLUGIN_LIBRARY

namespace
{
const juce::File pluginFile{TN_PLUGIN_LIBRARY};

enum class Ending
{
    afterBlocks,
    afterSuspend,
    whileTheAudioThreadPlays
};

// A host that opens an instance, plays and ends its process with exit(0), the instance still open. The
// home goes first: the process leaves nothing behind.
[[noreturn]] void hostThatExits(Ending ending, const juce::File& home)
{
    auto* host = new RawHost(pluginFile); // a host ending its process deletes nothing
    if (!host->isOpen())
        std::_Exit(3);
    host->start(44100.0f, 256);
    const std::vector<float> silence(256, 0.0f);
    for (int i = 0; i < 100; ++i)
        host->process(silence.data(), 256);
    if (ending == Ending::afterSuspend)
        host->stop();
    if (ending == Ending::whileTheAudioThreadPlays)
    {
        static std::atomic<int> blocks{0};
        std::thread(
            [host]
            {
                std::vector<float> guitar((size_t)44100, 0.0f);
                guitar_audio::addPluck(guitar, 44100.0, 0.0, 52, 0.3, 0.9);
                for (size_t at = 0;; at = (at + 256) % (guitar.size() - 256))
                {
                    host->process(guitar.data() + at, 256);
                    ++blocks;
                }
            })
            .detach();
        while (blocks < 20)
            std::this_thread::yield();
    }
    home.deleteRecursively();
    std::exit(0);
}

// The hosts below end their processes with an instance open on purpose. What the instance holds then is
// no leak, and the framework's timer thread, which only a framework shut down with its last instance
// stops, runs on through the end of the framework's own statics: the sanitizers would only report that.
// Under a sanitizer the children (started anew, so they read these options) check memory but report
// neither.
class ExitingChildOptions
{
public:
    ExitingChildOptions() : leak("LSAN_OPTIONS", "detect_leaks=0"), thread("TSAN_OPTIONS", "report_bugs=0") {}

private:
    class Added
    {
    public:
        Added(const char* name, const char* option) : name(name)
        {
            const char* options = std::getenv(name);
            had = options != nullptr;
            before = had ? options : "";
            setenv(name, (before + (had ? ":" : "") + option).c_str(), 1);
        }
        ~Added()
        {
            if (had)
                setenv(name, before.c_str(), 1);
            else
                unsetenv(name);
        }

    private:
        const char* name;
        bool had = false;
        std::string before;
    };
    Added leak, thread;
};

TEST(PluginProcessLife, AHostThatExitsWithAnInstanceOpenEndsWithItsOwnExitCode)
{
    // Each host runs in a new process of its own. A crash report would come with a fatal signal, which
    // its end would show.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ExitingChildOptions childOptions;
    PluginHome home;
    for (const auto ending : {Ending::afterBlocks, Ending::afterSuspend, Ending::whileTheAudioThreadPlays})
    {
        SCOPED_TRACE((int)ending);
        EXPECT_EXIT(hostThatExits(ending, home.home.folder), ::testing::ExitedWithCode(0), "");
    }
}

std::string stateWithInstrument(const char* instrument)
{
    return std::string("<Tonverra><VALUE name=\"instrumentplugin64\" val=\"") + instrument +
           "\"/></Tonverra>";
}

// Starts the bare host, which restores the state and plays guitar into the plug-in on an audio thread
// until it ends its process as the ending names.
pid_t startExitingHost(const char* ending, const std::string& state)
{
    const std::string library = pluginFile.getFullPathName().toStdString();
    char* argv[] = {const_cast<char*>(TN_EXITING_HOST), const_cast<char*>(library.c_str()),
                    const_cast<char*>(ending), const_cast<char*>(state.c_str()), nullptr};
    pid_t pid = -1;
    return posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

// A host that hangs is ended after a generous deadline; a busy machine only slows the hosts down.
std::string howItEnded(pid_t pid)
{
    if (pid < 0)
        return "not started";
    int status = 0;
    bool ended = false;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
         !(ended = waitpid(pid, &status, WNOHANG) == pid) && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!ended)
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return "did not end";
    }
    return WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                             : "signal " + std::to_string(WTERMSIG(status));
}

TEST(PluginProcessLife, AHostThatEndsWhileItsAudioThreadPlaysEndsWithItsOwnExitCode)
{
    // The process's statics go while the audio thread is inside a block: the recogniser's kernel tables
    // and the sampled instruments' waveforms among them. A run that ends well can be luck, so every
    // ending runs many times, a few at once.
    const ExitingChildOptions childOptions;
    PluginHome home;
    const char* const instruments[] = {"vxm Piano (Built-in)", "vxm EPiano (Built-in)"};
    constexpr int runs = 20, atOnce = 4;
    for (const char* ending : {"exit", "return", "exit-aside"})
    {
        SCOPED_TRACE(ending);
        for (int run = 0; run < runs; run += atOnce)
        {
            std::vector<pid_t> hosts;
            for (int i = 0; i < atOnce; ++i)
                hosts.push_back(startExitingHost(ending, stateWithInstrument(instruments[i % 2])));
            for (const pid_t host : hosts)
                EXPECT_EQ("exit code 0", howItEnded(host));
        }
    }
    EXPECT_FALSE(home.log().contains("Crash:"));
}

TEST(PluginProcessLife, AHostThatEndsWhileAWorkerSavesOrRestoresEndsWithItsOwnExitCode)
{
    // A host's worker thread is inside a state call, or about to make one, as the process ends: its
    // statics go under the call. The saved states name an instrument, so each save writes its state too.
    const ExitingChildOptions childOptions;
    PluginHome home;
    const std::string states[] = {stateWithInstrument("vxm Piano (Built-in)"),
                                  "<Tonverra><VALUE name=\"pitchbendrange\" val=\"7\"/></Tonverra>"};
    constexpr int runs = 12, atOnce = 4;
    for (const char* ending : {"exit-saving", "exit-restoring"})
    {
        SCOPED_TRACE(ending);
        for (int run = 0; run < runs; run += atOnce)
        {
            std::vector<pid_t> hosts;
            for (int i = 0; i < atOnce; ++i)
                hosts.push_back(startExitingHost(ending, states[i % 2]));
            for (const pid_t host : hosts)
                EXPECT_EQ("exit code 0", howItEnded(host));
        }
    }
    EXPECT_FALSE(home.log().contains("Crash:"));
}

// A host that keeps SIGPIPE's default, whose standard output and error are a pipe whose reader is gone (a
// log reader that quit) and whose input never has data, plays notes into a script that prints, writes and
// reads on every one: a write to that pipe would end the host with SIGPIPE, a read would never return. The
// host ends with its own exit code and the script ran.
TEST(PluginProcessLife, AHostWhoseOutputHasNoReaderOutlivesAScriptsOutput)
{
    const ExitingChildOptions childOptions;
    PluginHome home;
    const auto marker = home.home.folder.getChildFile("played.txt");
    const auto script = home.home.quorvane().getChildFile("Notewright/Chatty.lua");
    script.getParentDirectory().createDirectory();
    script.replaceWithText("function OnNote(c, n, v)\n"
                           "  if not Played then " +
                           scriptWritingTo(marker) +
                           " Played = true end\n"
                           "  print('note', n) io.write('note ', n, '\\n') io.stderr:write('note\\n')\n"
                           "  io.read('*l')\n"
                           "  Note(c, n, v)\n"
                           "end\n");
    const std::string state = ("<Tonverra><VALUE name=\"midiprocessor1\" val=\"" +
                               notewrightStateNaming(script.getFullPathName()) + "\"/></Tonverra>")
                                  .toStdString();

    int output[2], input[2];
    ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    close(output[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, output[1], 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const std::string library = pluginFile.getFullPathName().toStdString();
    char* argv[] = {const_cast<char*>(TN_EXITING_HOST), const_cast<char*>(library.c_str()),
                    const_cast<char*>("return"), const_cast<char*>(state.c_str()), nullptr};
    pid_t pid = -1;
    const bool started = posix_spawn(&pid, argv[0], &actions, &attributes, argv, environ) == 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    close(input[0]);
    const auto ending = started ? howItEnded(pid) : "not started";
    close(input[1]);
    EXPECT_EQ("exit code 0", ending);
    EXPECT_EQ(marker.loadFileAsString(), "ran");
}

// The bare editor host of the fixtures on a display, its standard error kept in a file.
struct EditorHostRun
{
    std::string ending; // "exit code n", "signal n" or "did not end"
    juce::String standardError;
};

EditorHostRun runEditorHost(const char* mode, const juce::String& display, const juce::File& errors)
{
    const std::string library = pluginFile.getFullPathName().toStdString();
    char* argv[] = {const_cast<char*>(TN_EDITOR_HOST), const_cast<char*>(library.c_str()),
                    const_cast<char*>(mode), nullptr};
    std::vector<std::string> variables{"DISPLAY=" + display.toStdString()};
    for (char** v = environ; *v != nullptr; ++v)
        if (std::strncmp(*v, "DISPLAY=", 8) != 0)
            variables.emplace_back(*v);
    std::vector<char*> envp;
    for (auto& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);

    const std::string errorPath = errors.getFullPathName().toStdString();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started)
        return {"not started", {}};

    // A host that hangs at its end never ends; a busy machine only slows the editor's opening down.
    int status = 0;
    bool ended = false;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !(ended = waitpid(pid, &status, WNOHANG) == pid) && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!ended)
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    const auto ending = !ended              ? std::string("did not end")
                        : WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                                            : "signal " + std::to_string(WTERMSIG(status));
    return {ending, errors.loadFileAsString()};
}

// A host that ends its process from inside a call into the plug-in: its X error handler calls exit(1) while
// the call holds the plug-in's message loop. Nothing of the plug-in waits at the end for its own thread,
// which waits for that call.
TEST(PluginProcessLife, AHostThatEndsItsProcessFromInsideAnEditorCallEnds)
{
    const ExitingChildOptions childOptions;
    PluginHome home;
    PrivateDisplay display;
    if (display.getName().isEmpty())
        GTEST_SKIP() << "no virtual display could be started (is Xvfb installed?)";
    for (const char* mode : {"exit-in-open", "exit-in-close"})
    {
        SCOPED_TRACE(mode);
        const auto run = runEditorHost(mode, display.getName(), home.home.folder.getChildFile("errors.txt"));
        EXPECT_EQ(run.ending, "exit code 1") << run.standardError;
        // The host's own error: a window it took away (BadWindow, or BadDrawable for a drawing on it).
        EXPECT_TRUE(run.standardError.contains("X error: Bad")) << run.standardError;
    }
}

// A fresh X server without a window manager lacks the window-manager atoms; the editor opens, idles and
// closes there without an X error, which Xlib's default handler would end the host's process for.
TEST(PluginProcessLife, TheEditorOpensOnABareDisplayWithoutAnXError)
{
    const ExitingChildOptions childOptions;
    PluginHome home;
    PrivateDisplay display;
    if (display.getName().isEmpty())
        GTEST_SKIP() << "no virtual display could be started (is Xvfb installed?)";
    const auto run = runEditorHost("open", display.getName(), home.home.folder.getChildFile("errors.txt"));
    EXPECT_EQ(run.ending, "exit code 0") << run.standardError;
    EXPECT_FALSE(run.standardError.contains("X Error")) << run.standardError;
}

// The editor's first opening on a display whose XSETTINGS name no theme (no settings daemon: a headless host,
// a plain window manager), where the framework asks a child program for the desktop's theme, forks nothing of
// the host's process: a fork write-protects every page of it, and each page its audio thread writes then
// faults.
TEST(PluginProcessLife, TheEditorsFirstOpeningForksNothingOfTheHostsProcess)
{
    const ExitingChildOptions childOptions;
    PluginHome home;
    PrivateDisplay display;
    if (display.getName().isEmpty())
        GTEST_SKIP() << "no virtual display could be started (is Xvfb installed?)";
    const auto run =
        runEditorHost("count-forks", display.getName(), home.home.folder.getChildFile("errors.txt"));
    EXPECT_EQ(run.ending, "exit code 0") << run.standardError;
    EXPECT_TRUE(run.standardError.contains("forks: 0")) << run.standardError;
}

TEST(PluginProcessLife, TheLibraryUnloadsAfterSavesOnTheHostsThreadAndLoadsAgain)
{
    PluginHome home;
    ASSERT_FALSE(isMapped(pluginFile));
    for (int load = 0; load < 2; ++load)
    {
        SCOPED_TRACE(load);
        {
            RawHost host(pluginFile);
            ASSERT_TRUE(host.isOpen());
            EXPECT_GT(host.getChunk().getSize(), 8u); // saved on this thread, which lives on
            onOtherThread([&] { EXPECT_GT(host.getChunk().getSize(), 8u); });
        }
        EXPECT_FALSE(isMapped(pluginFile));
    }
}
} // namespace

#endif
