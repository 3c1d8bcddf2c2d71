// The framework's X11 connection must be reachable here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "standalone/MainWindowCloseWatcher.h"

#include "core/SignalStack.h"
#include "standalone/DisplayLossQuit.h"
#include "standalone/QuitWatchdog.h"

#include <chrono>
#include <poll.h>

namespace
{
// How long the message thread stands still before its close is looked for here; until then the close
// is the message thread's own.
constexpr int stillBeforeLookingMs = 1000;
constexpr auto lookEvery = std::chrono::milliseconds(200);

struct CloseMessage
{
    Window window;
    Atom protocols, deleteWindow;
};

Bool isClose(Display*, XEvent* event, XPointer argument)
{
    const auto& wanted = *reinterpret_cast<const CloseMessage*>(argument);
    return event->type == ClientMessage && event->xclient.window == wanted.window &&
                   event->xclient.message_type == wanted.protocols && event->xclient.format == 32 &&
                   (Atom)event->xclient.data.l[0] == wanted.deleteWindow
               ? True
               : False;
}
} // namespace

MainWindowCloseWatcher::MainWindowCloseWatcher(juce::Component& mainWindow)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* connection = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (connection == nullptr || mainWindow.getPeer() == nullptr)
        return;
    display = connection;
    window = (Window)(juce::pointer_sized_uint)mainWindow.getWindowHandle();
    protocolsAtom = XInternAtom(connection, "WM_PROTOCOLS", False);
    deleteAtom = XInternAtom(connection, "WM_DELETE_WINDOW", False);
    thread = std::thread([this] { watch(); });
}

MainWindowCloseWatcher::~MainWindowCloseWatcher()
{
    stopping = true;
    if (!thread.joinable())
        return;
    // A thread that met the display's loss never comes back; the process ends without it.
    if (DisplayLossQuit::hasHappened())
        thread.detach();
    else
        thread.join();
}

void MainWindowCloseWatcher::watch()
{
    SignalStack::prepareAndUseOnThisThread();
    CloseMessage wanted{(Window)window, (Atom)protocolsAtom, (Atom)deleteAtom};
    // Once the close is taken or the display is gone, the thread stops looking but stays until it is
    // stopped: the watchdog may end the process meanwhile, and a thread that ended unjoined would be left
    // behind then.
    bool looking = true;
    while (!stopping)
    {
        std::this_thread::sleep_for(lookEvery);
        if (!looking || QuitWatchdog::millisecondsSinceBeat() < stillBeforeLookingMs)
            continue;
        // A connection the display has closed is not read here (met here, Xlib could keep its lock over
        // it for good) but the quit it means is armed: the message thread meets the loss and saves should
        // it come back, and the watchdog saves and ends the program should it not.
        pollfd connection{ConnectionNumber((Display*)display), 0, 0};
        if (poll(&connection, 1, 0) > 0 && (connection.revents & (POLLHUP | POLLERR)) != 0)
        {
            looking = false;
            QuitWatchdog::arm(QuitWatchdog::Request::displayLost);
            continue;
        }
        XEvent event;
        if (XCheckIfEvent((Display*)display, &event, isClose, reinterpret_cast<XPointer>(&wanted)) == False)
            continue;
        looking = false;
        QuitWatchdog::arm();
        juce::MessageManager::callAsync(
            []
            {
                if (auto* application = juce::JUCEApplicationBase::getInstance())
                    application->systemRequestedQuit();
            });
    }
}
