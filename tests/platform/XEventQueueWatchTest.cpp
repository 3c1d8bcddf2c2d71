// The framework's X11 connection must be reachable here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/XEventQueueWatch.h"

#include "support/GuiTestSupport.h"
#include "support/WindowManagerAtoms.h"

namespace
{
// A top-level window that counts the window manager's close requests it hears.
struct ClosableWindow : juce::Component
{
    void userTriedToCloseWindow() override { ++closeRequests; }
    int closeRequests = 0;
};

class XEventQueueWatchDisplay : public GuiTest
{
public:
    static void SetUpTestSuite()
    {
        // Before the framework opens the display: a bare one lacks the window manager's atoms it looks up.
        static const WindowManagerAtoms atoms;
        GuiTest::SetUpTestSuite();
    }

protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "no display";
        ASSERT_TRUE(other.isOpen());
        window.setSize(200, 100);
        window.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        window.setVisible(true);
        ASSERT_TRUE(pumpUntil([this] { return window.isShowing(); }, 5000));
        pumpFor(200);
    }

    // A close request for the window from another client, which the framework's connection then reads
    // ahead of a reply, as any request that waits for one does, off the framework's own reading.
    void closeRequestReadAhead()
    {
        auto* x = other.getDisplay();
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = (Window)(juce::pointer_sized_uint)window.getWindowHandle();
        event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long)XInternAtom(x, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(x, event.xclient.window, False, NoEventMask, &event);
        XSync(x, False);
        auto* framework = juce::XWindowSystem::getInstance()->getDisplay();
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        XSync(framework, False);
        ASSERT_GT(XEventsQueued(framework, QueuedAlready), 0) << "the request was not read ahead";
    }

    WindowManagerAtoms other;
    ClosableWindow window;
};
} // namespace

// An event read ahead waits in Xlib's queue, where the framework, looking only when its connection brings
// something new, would leave it on a quiet display: the watch hands it on.
TEST_F(XEventQueueWatchDisplay, AnEventReadAheadOfAReplyReachesItsWindow)
{
    const XEventQueueWatch watch;
    closeRequestReadAhead();
    EXPECT_TRUE(pumpUntil([this] { return window.closeRequests == 1; }, 5000))
        << "the close request waits in the queue";
}
