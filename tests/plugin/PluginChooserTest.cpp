// A chooser that a plug-in's editor opens runs beside the host: the host's idle returns while it is open.

#include "PluginTestSupport.h"
#include "support/StandInDialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <thread>

// After the test framework, whose own names the X headers' macros would replace.
#include "HostWindowTest.h"

namespace
{
class PluginChooserDisplay : public HostWindowTest
{
protected:
    // A click in the editor, where the fixture's editor opens its chooser.
    bool clickEditor() { return clickEditorAt(100, 70); }

    // One idle of the host, timed by the clock on the wall: the host's interface waits that long.
    void idle(VSTEffect& effect)
    {
        const auto start = std::chrono::steady_clock::now();
        effect.dispatch(effEditIdle);
        longestIdle = std::max(longestIdle, std::chrono::steady_clock::now() - start);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // Idles until the condition holds, at most for the time given.
    bool idleUntil(VSTEffect& effect, const std::function<bool()>& condition, std::chrono::seconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!condition() && std::chrono::steady_clock::now() < deadline)
            idle(effect);
        return condition();
    }

    std::chrono::steady_clock::duration longestIdle{};
};

// The host's idle runs the plug-in's messages and returns, also while the editor's chooser is open: the
// host's interface goes on (a nested loop inside idle held it for as long as the chooser was open).
TEST_F(PluginChooserDisplay, IdleReturnsWhileTheEditorsChooserIsOpen)
{
    openHostWindow(300, 150, true);
    if (IsSkipped() || HasFatalFailure())
        return;
    const StandInDialogs choosers;
    choosers.install("zenity");
    choosers.answerWith("/a/b.so\n");
    VSTModule::Ptr module;
    auto effect = openEffect(testProcessorFile, module);
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(hostWindow)), 1);
    for (int i = 0; i < 30; ++i)
        idle(*effect);

    ASSERT_TRUE(clickEditor());
    ASSERT_TRUE(idleUntil(
        *effect, [&] { return choosers.hasStarted(); }, std::chrono::seconds(20)));
    // Each idle from here on returns with the chooser still open.
    const auto open = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - open < std::chrono::seconds(1))
    {
        idle(*effect);
        ASSERT_TRUE(choosers.isRunning()) << "idle returned only once the chooser had ended";
    }
    const auto longestMs = std::chrono::duration_cast<std::chrono::milliseconds>(longestIdle).count();
    RecordProperty("longestIdleMs", (int)longestMs);
    std::cout << "longest idle with the chooser open: " << longestMs << " ms\n";

    choosers.release();
    EXPECT_TRUE(idleUntil(
        *effect, [&] { return !choosers.isRunning(); }, std::chrono::seconds(20)));
    effect->dispatch(effEditClose);
}
} // namespace
