#include "platform/XErrorHandler.h"
#include "support/LogLines.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <thread>
#include <vector>

namespace
{
// Errors as the framework raises them without a window manager: a property asked for by an atom that
// does not exist (BadAtom from GetProperty, request 20), and the geometry of a window that does not
// exist (BadDrawable from GetGeometry, request 14). Each thread has its own connection, as a hosted
// plug-in's renderer has.
void raiseBadAtoms(Display* display, int count)
{
    for (int i = 0; i < count; ++i)
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display, DefaultRootWindow(display), (Atom)0x7ffffff, 0, 1, False, XA_CARDINAL,
                           &type, &format, &items, &remaining, &data);
        if (data != nullptr)
            XFree(data);
    }
    XSync(display, False);
}

void raiseBadDrawables(Display* display, int count)
{
    for (int i = 0; i < count; ++i)
    {
        Window root = 0;
        int x = 0, y = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0;
        XGetGeometry(display, (Drawable)0x7ffffff, &root, &x, &y, &width, &height, &border, &depth);
    }
    XSync(display, False);
}
} // namespace

TEST(XErrorHandlerDisplay, EachKindIsLoggedOnceAndItsRepeatsAreCountedAcrossThreads)
{
    if (juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display";
    XInitThreads();
    constexpr int threads = 4, perThread = 50;
    std::vector<Display*> displays;
    for (int t = 0; t < threads; ++t)
    {
        displays.push_back(XOpenDisplay(nullptr));
        ASSERT_NE(displays.back(), nullptr);
    }

    LogLines log;
    installXErrorHandler();
    std::vector<std::thread> running;
    for (auto* display : displays)
        running.emplace_back([display] { raiseBadAtoms(display, perThread); });
    for (auto& thread : running)
        thread.join();
    // One line for the first, none for the 199 after it.
    auto lines = log.get();
    ASSERT_EQ(lines.size(), 1) << lines.joinIntoString("\n");
    EXPECT_TRUE(lines[0].startsWith("X error ignored: BadAtom")) << lines[0];
    EXPECT_TRUE(lines[0].contains("(request 20.0, resource 0x7ffffff)")) << lines[0];

    // A new kind: the count of the first comes before it.
    raiseBadDrawables(displays[0], 10);
    lines = log.get();
    ASSERT_EQ(lines.size(), 3) << lines.joinIntoString("\n");
    EXPECT_TRUE(lines[1].startsWith("X error ignored 199 more times: BadAtom")) << lines[1];
    EXPECT_TRUE(lines[1].contains("(request 20.0)")) << lines[1];
    EXPECT_TRUE(lines[2].startsWith("X error ignored: BadDrawable")) << lines[2];
    EXPECT_TRUE(lines[2].contains("(request 14.0,")) << lines[2];

    // At the end, the repeats since then, each counted once.
    raiseBadAtoms(displays[1], 5);
    reportRepeatedXErrors();
    reportRepeatedXErrors();
    lines = log.get();
    ASSERT_EQ(lines.size(), 5) << lines.joinIntoString("\n");
    // In the order the kinds came.
    EXPECT_TRUE(lines[3].startsWith("X error ignored 5 more times: BadAtom")) << lines[3];
    EXPECT_TRUE(lines[4].startsWith("X error ignored 9 more times: BadDrawable")) << lines[4];
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const auto& line)
                            { return line.contains("X error ignored 9 more times: BadDrawable"); }),
              1);

    // A single repeat.
    raiseBadAtoms(displays[1], 1);
    reportRepeatedXErrors();
    lines = log.get();
    ASSERT_EQ(lines.size(), 6) << lines.joinIntoString("\n");
    EXPECT_TRUE(lines[5].startsWith("X error ignored 1 more time: BadAtom")) << lines[5];

    for (auto* display : displays)
        XCloseDisplay(display);
}
