#include "app/RunMarker.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// An earlier run of the program in a process of its own, marked with the unclean ends before it; it stays
// until the test ends it with the signal.
struct EarlierRun
{
    EarlierRun(const juce::File& folder, int uncleanBefore)
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        pid = fork();
        if (pid == 0)
        {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            RunMarker marker(folder);
            const char marked = marker.mark(uncleanBefore) ? 'y' : 'n';
            (void)!write(ready[1], &marked, 1);
            for (;;)
                pause();
        }
        char marked = 'n';
        (void)!read(ready[0], &marked, 1);
        close(ready[0]);
        close(ready[1]);
        isMarked = marked == 'y';
    }
    void end(int signalNumber)
    {
        kill(pid, signalNumber);
        int status = 0;
        waitpid(pid, &status, 0);
    }

    pid_t pid = -1;
    bool isMarked = false;
};
} // namespace

// A start counts the runs that ended without their end's save, by the kill, the crash or the power loss
// that left their marks unheld; one running now, or one that ended cleanly, is none.
TEST(RunMarker, CountsTheUncleanEndsInARow)
{
    const struct
    {
        const char* what;
        // What the earlier run did; answers it when it still runs.
        std::function<std::unique_ptr<EarlierRun>(const juce::File&)> earlier;
        int inARow;
    } cases[] = {
        {"a first run", [](const juce::File&) { return nullptr; }, 0},
        {"a run killed",
         [](const juce::File& folder)
         {
             EarlierRun(folder, 0).end(SIGKILL);
             return nullptr;
         },
         1},
        {"a run that crashed after one unclean end",
         [](const juce::File& folder)
         {
             EarlierRun(folder, 1).end(SIGSEGV);
             return nullptr;
         },
         2},
        {"a run still under way",
         [](const juce::File& folder) { return std::make_unique<EarlierRun>(folder, 3); }, 0},
        {"a run of this process that ended cleanly",
         [](const juce::File& folder)
         {
             RunMarker marker(folder);
             marker.mark(4);
             marker.end();
             return nullptr;
         },
         0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const juce::TemporaryFile folderName;
        const auto folder = folderName.getFile();
        ASSERT_TRUE(folder.createDirectory());
        const auto running = c.earlier(folder);
        if (running != nullptr)
        {
            ASSERT_TRUE(running->isMarked);
        }

        RunMarker next(folder);
        EXPECT_EQ(next.takeUncleanEnds(), c.inARow);
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), running != nullptr ? 1 : 0);
        // Taken once: the start after counts only its own run.
        EXPECT_TRUE(next.mark(c.inARow));
        next.end();
        RunMarker after(folder);
        EXPECT_EQ(after.takeUncleanEnds(), 0);
        if (running != nullptr)
            running->end(SIGKILL);
        folder.deleteRecursively();
    }
}
