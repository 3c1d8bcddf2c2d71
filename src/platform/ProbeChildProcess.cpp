#include "platform/ProbeChildProcess.h"

#include "platform/ChildReaper.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
// Watches descriptor 3, the pipe's reading end, in the background until every writer has gone (this process
// has ended), then ends the process group; the program runs in the shell's place without the descriptor.
constexpr const char* watchThenRun = "{ read -r _ <&3; kill -KILL 0; } >/dev/null 2>&1 &\n"
                                     "exec \"$0\" \"$@\" 3<&-";
constexpr int watchedDescriptor = 3;

/** The words as the null-ended array posix_spawn takes; they must outlive it. */
std::vector<char*> pointersTo(std::vector<std::string>& words)
{
    std::vector<char*> pointers;
    for (auto& word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

/** Attributes under which a child starts with default signal handling and nothing blocked, whatever the
    starting thread has, plus the given flags. */
struct CleanStart
{
    explicit CleanStart(short flags)
    {
        posix_spawnattr_init(&attributes);
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes,
                                 (short)(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | flags));
    }
    ~CleanStart() { posix_spawnattr_destroy(&attributes); }
    CleanStart(const CleanStart&) = delete;
    CleanStart& operator=(const CleanStart&) = delete;

    posix_spawnattr_t attributes;
};

ProbeChildProcess::Read readByteFrom(int fd, char& byte, int waitMs)
{
    if (fd < 0)
        return ProbeChildProcess::Read::closed;

    pollfd watched{fd, POLLIN, 0};
    const int ready = poll(&watched, 1, waitMs);
    if (ready <= 0)
        return ProbeChildProcess::Read::nothing;

    for (;;)
    {
        const auto count = ::read(fd, &byte, 1);
        if (count == 1)
            return ProbeChildProcess::Read::byte;
        if (count < 0 && errno == EINTR)
            continue;
        return count == 0 ? ProbeChildProcess::Read::closed : ProbeChildProcess::Read::nothing;
    }
}
} // namespace

ProbeChildProcess::~ProbeChildProcess()
{
    // One the kernel holds takes its end only once it lets it go: nothing here waits for that. One reaped
    // meanwhile is not handed on, as its process id may be another's by now.
    if (!hasEnded())
    {
        kill();
        if (!hasEnded())
            ChildReaper::reapWhenEnded(pid);
    }
    closePipe();
}

void ProbeChildProcess::setVariable(const juce::String& name, const juce::String& value)
{
    variables[name.toStdString()] = value.toStdString();
}

bool ProbeChildProcess::start(const juce::String& program, const juce::StringArray& arguments,
                              juce::String* whyNot)
{
    const auto fail = [whyNot](int error)
    {
        if (whyNot != nullptr)
            *whyNot = std::strerror(error);
        return false;
    };
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (!reaped)
            return fail(EBUSY);
    }
    closePipe();

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return fail(errno);
    int errorFds[2] = {-1, -1};
    if (standardError == ErrorGoes::apart && pipe2(errorFds, O_CLOEXEC) != 0)
    {
        const int error = errno;
        close(fds[0]);
        close(fds[1]);
        return fail(error);
    }
    int alive[2] = {-1, -1};
    if (tiedToThisProcess)
    {
        int made[2];
        int error = pipe2(made, O_CLOEXEC) == 0 ? 0 : errno;
        if (error == 0)
        {
            // Above the descriptors the child's are made from, so that no copy lands on it.
            alive[0] = fcntl(made[0], F_DUPFD_CLOEXEC, 10);
            error = alive[0] < 0 ? errno : 0;
            alive[1] = made[1];
            close(made[0]);
        }
        if (error != 0)
        {
            for (const int fd : {fds[0], fds[1], alive[1], errorFds[0], errorFds[1]})
                if (fd >= 0)
                    close(fd);
            return fail(error);
        }
    }

    std::vector<std::string> words;
    if (tiedToThisProcess)
        words = {"/bin/sh", "-c", watchThenRun};
    words.push_back(program.toStdString());
    for (const auto& argument : arguments)
        words.push_back(argument.toStdString());
    const auto argv = pointersTo(words);

    std::vector<std::string> settings;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string setting(*entry);
        if (variables.count(setting.substr(0, setting.find('='))) == 0)
            settings.push_back(setting);
    }
    for (const auto& [name, value] : variables)
        settings.push_back(name + "=" + value);
    const auto envp = pointersTo(settings);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    if (standardError == ErrorGoes::withOutput)
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    else if (standardError == ErrorGoes::apart)
        posix_spawn_file_actions_adddup2(&actions, errorFds[1], STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (tiedToThisProcess)
        posix_spawn_file_actions_adddup2(&actions, alive[0], watchedDescriptor);

    CleanStart start(POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&start.attributes, 0);

    pid_t child = 0;
    const int failure = posix_spawn(&child, argv[0], &actions, &start.attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (errorFds[1] >= 0)
        close(errorFds[1]);
    if (tiedToThisProcess)
        close(alive[0]);

    if (failure != 0)
    {
        close(fds[0]);
        if (errorFds[0] >= 0)
            close(errorFds[0]);
        if (tiedToThisProcess)
            close(alive[1]);
        return fail(failure);
    }

    const std::lock_guard<std::mutex> guard(lock);
    pid = child;
    reaped = false;
    status = 0;
    pipeRead = fds[0];
    errorRead = errorFds[0];
    ownerAlive = alive[1];
    return true;
}

bool ProbeChildProcess::startDetached(const juce::String& program, const juce::StringArray& arguments)
{
    std::vector<std::string> words{"/bin/sh", "-c", "\"$0\" \"$@\" </dev/null >/dev/null 2>&1 &",
                                   program.toStdString()};
    for (const auto& argument : arguments)
        words.push_back(argument.toStdString());
    const auto argv = pointersTo(words);
    const CleanStart start(POSIX_SPAWN_SETSID);
    pid_t shell = 0;
    const int failure = posix_spawn(&shell, argv[0], nullptr, &start.attributes, argv.data(), environ);
    if (failure != 0)
        return false;
    // A process that ignores SIGCHLD has its children reaped for it: then there is none to wait for.
    while (waitpid(shell, nullptr, 0) < 0 && errno == EINTR)
    {
    }
    return true;
}

ProbeChildProcess::Read ProbeChildProcess::readByte(char& byte, int waitMs)
{
    return readByteFrom(pipeRead, byte, waitMs);
}

ProbeChildProcess::Read ProbeChildProcess::readErrorByte(char& byte, int waitMs)
{
    return readByteFrom(errorRead, byte, waitMs);
}

bool ProbeChildProcess::reapIfEnded()
{
    if (!reaped)
        reaped = ChildReaper::reapIfEnded(pid, status);
    return reaped;
}

bool ProbeChildProcess::hasEnded()
{
    const std::lock_guard<std::mutex> guard(lock);
    return reapIfEnded();
}

bool ProbeChildProcess::endedBySignal()
{
    const std::lock_guard<std::mutex> guard(lock);
    return reapIfEnded() && WIFSIGNALED(status);
}

bool ProbeChildProcess::endedWithSuccess()
{
    return endedWithExitCode(0);
}

bool ProbeChildProcess::endedWithExitCode(int code)
{
    const std::lock_guard<std::mutex> guard(lock);
    return reapIfEnded() && pid != 0 && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

juce::String ProbeChildProcess::describeEnd()
{
    const std::lock_guard<std::mutex> guard(lock);
    if (!reapIfEnded() || pid == 0)
        return {};
    if (WIFSIGNALED(status))
        return "ended on signal " + juce::String(WTERMSIG(status)) + " (" +
               juce::String(strsignal(WTERMSIG(status))) + ")";
    return "ended with exit code " + juce::String(WEXITSTATUS(status));
}

void ProbeChildProcess::kill()
{
    const std::lock_guard<std::mutex> guard(lock);
    if (!reapIfEnded())
    {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
    }
}

bool ProbeChildProcess::waitForEnd(int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)juce::jmax(0, timeoutMs);
    while (!hasEnded())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
        juce::Thread::sleep(1);
    }
    return true;
}

bool ProbeChildProcess::readAllOutput(juce::MemoryBlock& output, int timeoutMs, size_t maxBytes)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)juce::jmax(0, timeoutMs);
    for (;;)
    {
        char byte = 0;
        const auto read = readByte(byte, 10);
        if (read == Read::byte)
        {
            // What has come is read whatever the time (at most maxBytes of it): on a busy machine this
            // thread may come back to the pipe only after the deadline, and a cut answer is a wrong one.
            if (output.getSize() < maxBytes)
            {
                output.append(&byte, 1);
                continue;
            }
        }
        else if (hasEnded())
        {
            // All the child wrote is in the pipe now.
            while (output.getSize() < maxBytes && readByte(byte, 0) == Read::byte)
                output.append(&byte, 1);
            return true;
        }
        else if (read == Read::closed)
            juce::Thread::sleep(5);
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
    }
}

void ProbeChildProcess::closePipe()
{
    for (int* fd : {&pipeRead, &errorRead})
    {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
    // Closed only once the child is reaped or about to be started anew: its watcher would end it.
    if (ownerAlive >= 0)
        close(ownerAlive);
    ownerAlive = -1;
}
