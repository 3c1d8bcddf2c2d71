#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// A JACK server with the dummy driver for the tests: the one the test script started (named by
// TN_JACK_TEST_SERVER, 48000 Hz, 256 frames) when there is one, else one of this process's own with
// the same settings, started here and stopped by its process id. Either way the server has a name of
// its own, so no test ever reaches, or starts, a server of the user's.
namespace jack_test
{
inline juce::File findOnPath(const juce::String& program)
{
    const auto path = juce::SystemStats::getEnvironmentVariable("PATH", "/usr/bin:/usr/sbin:/bin");
    for (const auto& folder : juce::StringArray::fromTokens(path, ":", ""))
    {
        const auto candidate = juce::File(folder).getChildFile(program);
        if (folder.isNotEmpty() && candidate.existsAsFile() &&
            access(candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// Client timeouts for the servers, in ms: how long a cycle that a client has not finished may hold back
// a changed graph (clients and connections) before the server takes the graph into use anyway.
// Freewheeling, the server waits up to 10 s for each cycle; if the cycle is still unfinished then, it
// tries again without pause until the client timeout has passed since its last graph change, writing an
// error to its log each time. With the long timeout, a client stalled for over 10 s (a sanitizer
// writing a report, say) made it spin and write 60 MB a second; below 10 s, it goes on at once. It spins
// as well, until the client timeout has passed, when a cycle that the audio driver started is still due
// as the server begins to freewheel (a busy machine delays a client's cycle by a few ms): the short
// timeout ends that spin within a second.
constexpr int longClientTimeoutMs = 20000;
constexpr int freewheelingClientTimeoutMs = 1000;

// The most a server may write to a file: one that errs in a loop is stopped (by SIGXFSZ) when its log
// reaches it, rather than fill the disk. The server's own shared memory file (about 107 MB) must fit too.
constexpr rlim_t maxFileBytes = rlim_t(128) << 20;

// A dummy-driver server known by its process id and stopped by it. JACK allows only a few servers on a
// machine at once: where TN_JACK_TEST_LOCK names a file (the busy check's copies share one), the server
// waits for a lock on it and holds it while it lives, so such tests start their servers one at a time.
class DummyJackServer
{
public:
    DummyJackServer(const juce::File& jackd, const juce::String& name, const juce::File& log, int rate,
                    int period, int clientTimeoutMs = longClientTimeoutMs)
    {
        if (const char* lock = std::getenv("TN_JACK_TEST_LOCK"); lock != nullptr && *lock != 0)
        {
            lockFd = open(lock, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            if (lockFd >= 0)
                flock(lockFd, LOCK_EX);
        }
        const juce::StringArray args{jackd.getFullPathName(),
                                     "--no-realtime",
                                     "-t",
                                     juce::String(clientTimeoutMs),
                                     "-n",
                                     name,
                                     "-d",
                                     "dummy",
                                     "-r",
                                     juce::String(rate),
                                     "-p",
                                     juce::String(period),
                                     "-C",
                                     "2",
                                     "-P",
                                     "2"};
        std::vector<std::string> storage;
        for (const auto& a : args)
            storage.push_back(a.toStdString());
        std::vector<char*> argv;
        for (auto& s : storage)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        const auto logPath = log.getFullPathName().toStdString();

        pid = fork();
        if (pid == 0)
        {
            // The server must not outlive the test process, whatever happens to it.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const rlimit logLimit{maxFileBytes, maxFileBytes};
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_FSIZE, &logLimit);
            setrlimit(RLIMIT_CORE, &noCore);
            signal(SIGXFSZ, SIG_DFL);
            const int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0)
            {
                dup2(fd, 1);
                dup2(fd, 2);
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
    }

    ~DummyJackServer()
    {
        stop();
        if (lockFd >= 0)
            close(lockFd);
    }

    bool isRunning()
    {
        const pid_t running = pid.load();
        if (running <= 0)
            return false;
        // Seen ended but left unreaped until the id is given up, so that kill never meets a reused id.
        siginfo_t info{};
        if (waitid(P_PID, (id_t)running, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == running)
        {
            pid = -1;
            waitpid(running, nullptr, 0);
        }
        return pid.load() > 0;
    }

    /** SIGKILL, from any thread; the process is reaped by isRunning or stop. */
    void kill() const
    {
        if (const pid_t running = pid.load(); running > 0)
            ::kill(running, SIGKILL);
    }

    void stop()
    {
        if (!isRunning())
            return;
        ::kill(pid.load(), SIGTERM);
        for (int i = 0; i < 100 && isRunning(); ++i)
            juce::Thread::sleep(50);
        if (isRunning())
        {
            ::kill(pid.load(), SIGKILL);
            while (isRunning())
                juce::Thread::sleep(10);
        }
    }

private:
    // Read by kill on any thread: the process it names is not reaped until it is set to -1.
    std::atomic<pid_t> pid{-1};
    int lockFd = -1;
};

// Points the JACK clients of this process at the named server, and never at a server they would
// start themselves.
class ScopedJackClientSettings
{
public:
    explicit ScopedJackClientSettings(const juce::String& serverName)
    {
        setenv("JACK_DEFAULT_SERVER", serverName.toRawUTF8(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
    }
    ~ScopedJackClientSettings()
    {
        unsetenv("JACK_DEFAULT_SERVER");
        unsetenv("JACK_NO_START_SERVER");
    }
};

constexpr int serverRate = 48000;
constexpr int serverPeriod = 256;

// The test script's server, or a server of this process's own; clients of this process use it while
// the object lives. A test that changes how the server runs (freewheeling) asks for a server of its own,
// so that no other test's clients, which may share the script's server at the same time, feel it.
class TestServer
{
public:
    enum class Kind
    {
        scriptsIfAny,
        ownFreewheeling
    };

    explicit TestServer(Kind kind = Kind::scriptsIfAny)
    {
        if (kind == Kind::scriptsIfAny)
            name = juce::SystemStats::getEnvironmentVariable("TN_JACK_TEST_SERVER", {});
        if (name.isEmpty())
        {
            const auto jackd = findOnPath("jackd");
            if (jackd == juce::File())
                return;
            name = "tonverra-test-" + juce::String((int)getpid());
            log = juce::File::createTempFile(".jackd.log");
            own = std::make_unique<DummyJackServer>(
                jackd, name, log, serverRate, serverPeriod,
                kind == Kind::ownFreewheeling ? freewheelingClientTimeoutMs : longClientTimeoutMs);
        }
        settings = std::make_unique<ScopedJackClientSettings>(name);
    }
    ~TestServer()
    {
        settings.reset();
        own.reset();
        log.deleteFile();
    }

    /** False when jackd is not installed and the script started no server. */
    bool exists() const { return settings != nullptr; }
    const juce::String& getName() const { return name; }
    juce::String getLog() const { return log.existsAsFile() ? log.loadFileAsString() : juce::String(); }
    juce::int64 getLogSize() const { return log.getSize(); }
    /** What the server logged past the first bytes of its log, up to maxBytes of it. */
    juce::String getLogSince(juce::int64 from, int maxBytes) const
    {
        juce::FileInputStream in(log);
        if (!in.openedOk() || !in.setPosition(from))
            return {};
        juce::MemoryBlock bytes;
        in.readIntoMemoryBlock(bytes, maxBytes);
        return bytes.toString();
    }
    bool isOwnServerRunning() { return own == nullptr || own->isRunning(); }
    /** Ends a server of this process's own at once, from any thread: every call of a client that waits
        for it returns then. */
    void killOwnServer() const
    {
        if (own != nullptr)
            own->kill();
    }

private:
    juce::String name;
    juce::File log;
    std::unique_ptr<DummyJackServer> own;
    std::unique_ptr<ScopedJackClientSettings> settings;
};
} // namespace jack_test
