// The test support's reads of other clients' windows, which a client may take away between two calls.
#include <gtest/gtest.h>

#include "support/PrivateDisplay.h"

#include <unistd.h>

namespace
{
int errorsBefore = 0;
Display* lastErrorOf = nullptr;

int countError(Display* connection, XErrorEvent*)
{
    ++errorsBefore;
    lastErrorOf = connection;
    return 0;
}

// A window that is not there: one of another client's, taken away.
Window goneWindow(Display* owner)
{
    const Window window = XCreateSimpleWindow(owner, DefaultRootWindow(owner), 10, 20, 200, 100, 0, 0, 0);
    XDestroyWindow(owner, window);
    XSync(owner, False);
    return window;
}

// Ends the process with 0 when a window that is there is read as it is and one that is gone as no window.
[[noreturn]] void readWindowsUnderXlibsOwnHandler(const juce::String& displayName)
{
    XSetErrorHandler(nullptr);
    DisplayDriver driver(displayName);
    Display* other = XOpenDisplay(displayName.toRawUTF8());
    if (!driver.isOpen() || other == nullptr)
        _exit(2);
    const Window there = XCreateSimpleWindow(other, DefaultRootWindow(other), 10, 20, 200, 100, 0, 0, 0);
    XSync(other, False);
    const Window gone = goneWindow(other);
    const bool asExpected = driver.screenBounds(there) == juce::Rectangle<int>(10, 20, 200, 100) &&
                            driver.screenBounds(gone).isEmpty() && !driver.photograph(gone).isValid() &&
                            driver.findWindow("anything", getpid()) == 0;
    driver.requestClose(gone);
    driver.destroy(gone);
    _exit(asExpected ? 0 : 1);
}
} // namespace

// Under Xlib's own handler, which ends the process at an error, a window another client took away is read as
// no window; one that is there is read as it is.
TEST(TestWindowReadsDisplay, AWindowAnotherClientTookAwayIsNoWindow)
{
    PrivateDisplay screen;
    ASSERT_FALSE(screen.getName().isEmpty()) << "no virtual display could be started (is Xvfb installed?)";
    EXPECT_EXIT(readWindowsUnderXlibsOwnHandler(screen.getName()), ::testing::ExitedWithCode(0), "");
}

// The guard swallows its own connection's errors only while it lives; another connection's go on to the
// handler before it.
TEST(TestWindowReadsDisplay, TheGuardHoldsBackOnlyItsOwnConnectionsErrors)
{
    PrivateDisplay screen;
    ASSERT_FALSE(screen.getName().isEmpty()) << "no virtual display could be started (is Xvfb installed?)";
    Display* own = XOpenDisplay(screen.getName().toRawUTF8());
    Display* other = XOpenDisplay(screen.getName().toRawUTF8());
    ASSERT_TRUE(own != nullptr && other != nullptr);
    const auto previous = XSetErrorHandler(&countError);
    const Window gone = goneWindow(other);
    const auto readGone = [gone](Display* connection)
    {
        XWindowAttributes attributes;
        return XGetWindowAttributes(connection, gone, &attributes);
    };
    {
        const IgnoredXErrors ignored(own);
        EXPECT_EQ(readGone(own), 0);
        EXPECT_EQ(errorsBefore, 0);
        {
            const IgnoredXErrors again(own);
            EXPECT_EQ(readGone(own), 0);
        }
        EXPECT_EQ(readGone(own), 0);
        EXPECT_EQ(errorsBefore, 0);
        EXPECT_EQ(readGone(other), 0);
        EXPECT_EQ(errorsBefore, 1);
        EXPECT_EQ(lastErrorOf, other);
    }
    EXPECT_EQ(readGone(own), 0);
    EXPECT_EQ(errorsBefore, 2);
    EXPECT_EQ(lastErrorOf, own);
    EXPECT_EQ(XSetErrorHandler(previous), &countError);
    XCloseDisplay(other);
    XCloseDisplay(own);
}
