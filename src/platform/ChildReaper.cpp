#include "platform/ChildReaper.h"

#include "core/SignalStack.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace
{
// A killed child that can end does within milliseconds; it is looked at this often until it has.
constexpr auto lookInterval = std::chrono::milliseconds(20);

// The children handed over and the thread that reaps them, started at the first. As the library goes the
// thread is stopped and joined, leaving any child it still waits for: its code must not run on after that.
class Reaper
{
public:
    ~Reaper()
    {
        {
            const std::lock_guard<std::mutex> guard(lock);
            stopping = true;
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
    }

    void add(pid_t leader)
    {
        {
            const std::lock_guard<std::mutex> guard(lock);
            if (stopping)
                return;
            waiting.push_back(leader);
            if (!thread.joinable())
                thread = std::thread([this] { run(); });
        }
        wake.notify_all();
    }

private:
    void run()
    {
        SignalStack::prepareAndUseOnThisThread();
        std::unique_lock<std::mutex> guard(lock);
        while (!stopping)
        {
            if (waiting.empty())
            {
                wake.wait(guard);
                continue;
            }
            const auto looked = waiting;
            guard.unlock();
            std::vector<pid_t> reaped;
            for (const auto leader : looked)
            {
                int status = 0;
                if (ChildReaper::reapIfEnded(leader, status))
                    reaped.push_back(leader);
            }
            guard.lock();
            for (const auto leader : reaped)
                waiting.erase(std::find(waiting.begin(), waiting.end(), leader));
            if (!waiting.empty())
                wake.wait_for(guard, lookInterval);
        }
    }

    std::mutex lock;
    std::condition_variable wake;
    std::vector<pid_t> waiting;
    bool stopping = false;
    std::thread thread;
};

// Made as the library loads and gone as it goes, after every object made later.
Reaper reaper;
} // namespace

bool ChildReaper::reapIfEnded(pid_t leader, int& status)
{
    // Look without reaping first: while the ended child is not yet reaped its process id (and so its group
    // id) cannot be reused, so the group can be ended safely.
    siginfo_t info{};
    if (waitid(P_PID, (id_t)leader, &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno == ECHILD;
    if (info.si_pid == 0)
        return false;

    ::kill(-leader, SIGKILL);
    while (waitpid(leader, &status, 0) < 0 && errno == EINTR)
    {
    }
    return true;
}

void ChildReaper::reapWhenEnded(pid_t leader)
{
    reaper.add(leader);
}
