#include "hosting/FolderRemovedAtEnd.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

// The program's fork fails (platform/ProcessFork.cpp): this one child, made before any audio runs, is the
// exception. The linker names the system's fork __real_fork where it wraps fork; elsewhere (the tests) that
// name is not there and fork itself is the system's.
extern "C" pid_t __real_fork() __attribute__((weak));

namespace
{
pid_t forkForReal()
{
    return __real_fork != nullptr ? __real_fork() : fork();
}

// The watcher's whole life: it holds nothing of its caller's but the pipe (a reader of the caller's
// output sees its end with the caller's), outlives the signals that end a terminal's processes, and
// removes the folder unless the caller said it is gone.
[[noreturn]] void watch(int fromCaller, const juce::File& folder)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
        std::signal(signal, SIG_IGN);
    if (dup2(fromCaller, STDIN_FILENO) < 0)
        _exit(1);
    const int nowhere = open("/dev/null", O_RDWR);
    dup2(nowhere, STDOUT_FILENO);
    dup2(nowhere, STDERR_FILENO);
    closefrom(STDERR_FILENO + 1);
    char said = 0;
    ssize_t read = 0;
    while ((read = ::read(STDIN_FILENO, &said, 1)) < 0 && errno == EINTR)
    {
    }
    // A link inside is removed, never followed: it may lead anywhere.
    if (read == 0)
        folder.deleteRecursively(false);
    _exit(0);
}
} // namespace

FolderRemovedAtEnd::FolderRemovedAtEnd(const juce::File& folder)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return;
    const pid_t watcher = forkForReal();
    if (watcher == 0)
    {
        close(ends[1]);
        watch(ends[0], folder);
    }
    close(ends[0]);
    if (watcher < 0)
        close(ends[1]);
    else
        toWatcher = ends[1];
}

FolderRemovedAtEnd::~FolderRemovedAtEnd()
{
    if (toWatcher >= 0)
        close(toWatcher);
}

void FolderRemovedAtEnd::done()
{
    if (toWatcher < 0)
        return;
    const char removed = 'r';
    while (write(toWatcher, &removed, 1) < 0 && errno == EINTR)
    {
    }
}
