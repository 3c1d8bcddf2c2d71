/*
 * Runs the program under test as a child process whose standard output and error come back through
 * close-on-exec pipes and whose standard input is /dev/null. start builds the argument and
 * environment vectors before forking, so the child only redirects its descriptors and calls
 * execve. isRunning and waitForEnd poll the child with WNOHANG while draining both pipes, and reap
 * records how it ended and sets pid to -1. kill, which the destructor also runs, ends a child
 * still running and closes both pipes. runProgram chains these into a single run with a deadline.
 */
#include "ProgramProcess.h"
#include "support/TestPaths.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

ProgramProcess::~ProgramProcess()
{
    kill();
}

bool ProgramProcess::start(const juce::String& program, const juce::StringArray& arguments,
                           const Environment& environment)
{
    int outFds[2], errFds[2];
    if (pipe2(outFds, O_CLOEXEC) != 0)
        return false;
    if (pipe2(errFds, O_CLOEXEC) != 0)
    {
        close(outFds[0]);
        close(outFds[1]);
        return false;
    }

    // argv and envp point into these strings, which stay alive in this scope until the child has
    // called execve.
    std::vector<std::string> argStorage{program.toStdString()};
    for (const auto& a : arguments)
        argStorage.push_back(a.toStdString());
    std::vector<std::string> envStorage;
    for (const auto& [name, value] : environment)
        envStorage.push_back(name + "=" + value);
    std::vector<char*> argv, envp;
    for (auto& a : argStorage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envStorage)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    pid = fork();
    if (pid == 0)
    {
        // The program never outlives a test process that dies.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(outFds[1], STDOUT_FILENO);
        dup2(errFds[1], STDERR_FILENO);
        const int nothing = open("/dev/null", O_RDONLY);
        if (nothing >= 0)
            dup2(nothing, STDIN_FILENO);
        execve(argv[0], argv.data(), envp.data());
        // _exit rather than exit, so the child runs no exit handlers or stream flushes copied from
        // the test process; 127 reports a failed execve as the exit code.
        _exit(127);
    }
    // The parent drops its write ends, so a read sees end of file once the child and anything it
    // started have closed theirs.
    close(outFds[1]);
    close(errFds[1]);
    if (pid < 0)
    {
        close(outFds[0]);
        close(errFds[0]);
        return false;
    }
    outPipe = outFds[0];
    errPipe = errFds[0];
    return true;
}

void ProgramProcess::readAvailable(int waitMs)
{
    // A pipe already closed holds -1, which poll ignores; the loop below skips it too.
    pollfd fds[2] = {{outPipe, POLLIN, 0}, {errPipe, POLLIN, 0}};
    if (poll(fds, 2, waitMs) <= 0)
        return;
    int* pipes[2] = {&outPipe, &errPipe};
    std::string* targets[2] = {&out, &err};
    for (int i = 0; i < 2; ++i)
    {
        if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            continue;
        char buffer[4096];
        const auto n = read(*pipes[i], buffer, sizeof(buffer));
        if (n > 0)
            targets[i]->append(buffer, (size_t)n);
        else if (n == 0 || errno != EINTR)
        {
            // End of file, or any error other than an interrupted read, closes this pipe and marks
            // it -1.
            close(*pipes[i]);
            *pipes[i] = -1;
        }
    }
}

void ProgramProcess::reap(int status)
{
    // A child killed by SIGKILL gives signalled true, endingSignal 9 and exitCode -1.
    signalled = WIFSIGNALED(status);
    endingSignal = signalled ? WTERMSIG(status) : 0;
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid = -1;
}

std::string ProgramProcess::describeEnd() const
{
    if (pid > 0)
        return "still running";
    if (signalled)
        return std::string("ended by signal ") + std::to_string(endingSignal) + " (" +
               strsignal(endingSignal) + ")";
    return "exit code " + std::to_string(exitCode);
}

bool ProgramProcess::isRunning()
{
    if (pid <= 0)
        return false;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs, which leaves pid unchanged.
    if (waitpid(pid, &status, WNOHANG) == pid)
        reap(status);
    return pid > 0;
}

bool ProgramProcess::waitForEnd(int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    while (isRunning())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
        // Draining while waiting keeps the child from blocking on a full pipe.
        if (outPipe >= 0 || errPipe >= 0)
            readAvailable(50);
        else
            juce::Thread::sleep(20);
    }
    // What the program wrote last; a helper it started (a desktop settings service, say) may hold
    // the pipes open long after, so stop once nothing more comes.
    for (int quiet = 0; quiet < 5 && (outPipe >= 0 || errPipe >= 0);)
    {
        const auto before = out.size() + err.size();
        readAvailable(20);
        // Five reads in a row that bring nothing, about 100 ms in all, end the drain.
        quiet = out.size() + err.size() == before ? quiet + 1 : 0;
    }
    return true;
}

void ProgramProcess::kill()
{
    if (isRunning())
    {
        ::kill(pid, SIGKILL);
        int status = 0;
        // The blocking wait after SIGKILL collects the child, so it leaves no zombie behind.
        waitpid(pid, &status, 0);
        reap(status);
    }
    for (int* p : {&outPipe, &errPipe})
        if (*p >= 0)
        {
            close(*p);
            *p = -1;
        }
}

ProgramProcess::Environment ProgramProcess::environmentWithHome(const juce::File& home, bool keepDisplay)
{
    Environment environment;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry(*e);
        // Splits at the first '=', so values that contain '=' survive; entries without one are
        // dropped.
        const auto equals = entry.find('=');
        if (equals != std::string::npos)
            environment[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    environment["HOME"] = home.getFullPathName().toStdString();
    // Settings and logs must follow HOME alone.
    environment.erase("XDG_CONFIG_HOME");
    if (!keepDisplay)
        environment.erase("DISPLAY");
    return environment;
}

ProgramRun runProgram(const juce::StringArray& arguments, const ProgramProcess::Environment& environment,
                      int timeoutMs)
{
    ProgramProcess process;
    ProgramRun run;
    if (!process.start(tonverraExecutable(), arguments, environment))
        return run;
    // On a timeout this is false, and the kill below ends the child, so run then reports signal 9.
    run.ended = process.waitForEnd(timeoutMs);
    process.kill();
    run.exitCode = process.getExitCode();
    run.signalled = process.endedBySignal();
    run.out = process.getStandardOutput();
    run.err = process.getStandardError();
    return run;
}

juce::String tonverraExecutable()
{
    return TN_TONVERRA_EXECUTABLE;
}
