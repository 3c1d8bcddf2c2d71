#pragma once

#include <atomic>
#include <cstdlib>
#include <dirent.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <thread>

// A busy machine for one child process: while this object lives, every thread of the process shares one
// processor with a busy loop of the test's, at the lowest priority, so each step the process takes waits
// long for a processor (about a hundredth of it is left). Threads the process starts later inherit that.
class StarvedProcess
{
public:
    explicit StarvedProcess(pid_t process)
    {
        // One of the test's own processors, chosen by the process id: copies of the test that run at once
        // mostly starve on processors of their own.
        cpu_set_t own;
        CPU_ZERO(&own);
        sched_getaffinity(0, sizeof(own), &own);
        for (int cpu = 0, skip = (int)(process % CPU_COUNT(&own)); cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &own) && skip-- == 0)
            {
                CPU_SET(cpu, &processor);
                break;
            }
        busy = std::thread(
            [this]
            {
                sched_setaffinity(0, sizeof(processor), &processor);
                while (!stopping.load(std::memory_order_relaxed))
                {
                }
            });
        // Twice: a thread started during the first pass is met by the second.
        for (int pass = 0; pass < 2; ++pass)
            starveThreadsOf(process);
    }

    ~StarvedProcess()
    {
        stopping = true;
        busy.join();
    }

private:
    void starveThreadsOf(pid_t process)
    {
        const auto tasks = "/proc/" + std::to_string(process) + "/task";
        DIR* folder = opendir(tasks.c_str());
        if (folder == nullptr)
            return;
        while (const auto* entry = readdir(folder))
        {
            const auto thread = (pid_t)std::atoi(entry->d_name);
            if (thread <= 0)
                continue;
            sched_setaffinity(thread, sizeof(processor), &processor);
            setpriority(PRIO_PROCESS, (id_t)thread, 19);
        }
        closedir(folder);
    }

    cpu_set_t processor{};
    std::atomic<bool> stopping{false};
    std::thread busy;
};
