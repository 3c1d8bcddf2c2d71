#include "platform/ProbeChildProcess.h"

#include "support/StalledFileSystem.h"
#include "support/UniqueTemporaryFolder.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// The process's state letter from the kernel ('R', 'S', 'D' held by the kernel, 'Z' ended and not reaped);
// 0 once it is gone, reaped.
char stateOf(pid_t pid)
{
    const auto stat = juce::File("/proc/" + juce::String(pid) + "/stat").loadFileAsString();
    return stat.isEmpty() ? 0 : (char)stat.fromLastOccurrenceOf(")", false, false).trimStart()[0];
}
} // namespace

// Destroying a child's record ends the child without waiting for it: one the kernel holds (it looks a name
// up in a file system that stopped answering, where even SIGKILL waits) holds no thread of the program's,
// and is reaped, with no zombie left, as soon as the file system lets it go; one that takes its end at once
// is reaped at once.
TEST(ProbeChildProcess, AnEndedChildIsNeverWaitedForAndReapedOnceItCanEnd)
{
    const auto folder = makeUniqueTemporaryFolder("tonverra-probe-");
    ASSERT_NE(folder, juce::File());
    const auto stalledFolder = folder.getChildFile("stalled");
    StalledFileSystem stalled(stalledFolder);
    if (!stalled.isMounted())
    {
        folder.deleteRecursively();
        GTEST_SKIP() << "no file system of the test's own: " << stalled.why();
    }
    for (const bool held : {true, false})
    {
        SCOPED_TRACE(held ? "held by the kernel" : "asleep");
        auto child = std::make_unique<ProbeChildProcess>();
        const auto command = held ? "read -r line < '" + stalledFolder.getFullPathName() + "/name'"
                                  : juce::String("exec sleep 600");
        ASSERT_TRUE(child->start("/bin/sh", {"-c", command}));
        const auto pid = child->getProcessId();
        if (held)
            ASSERT_TRUE(waitFor([&] { return stalled.held() == 1; }, 20000))
                << "the child did not come to wait in the file system";
        else
            ASSERT_TRUE(waitFor([&] { return stateOf(pid) == 'S'; }, 20000));

        const auto before = juce::Time::getMillisecondCounter();
        child.reset();
        EXPECT_LT(juce::Time::getMillisecondCounter() - before, 1000u) << "the child was waited for";
        if (held)
        {
            juce::Thread::sleep(200);
            EXPECT_EQ(stateOf(pid), 'D') << "the kernel let the child go before the file system answered";
            stalled.release();
        }
        EXPECT_TRUE(waitFor([&] { return stateOf(pid) == 0; }, 20000))
            << "the child was left behind in state " << stateOf(pid);
    }
    folder.deleteRecursively();
}
