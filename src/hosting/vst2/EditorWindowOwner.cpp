// The framework's X11 connection marks the editor's window as transient for its owner's.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "hosting/vst2/EditorWindowOwner.h"

#include "platform/XWindowTree.h"

namespace
{
bool hasWindowManagerState(::Display* display, ::Window window, ::Atom wmState)
{
    ::Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const bool has = XGetWindowProperty(display, window, wmState, 0, 0, False, AnyPropertyType, &type,
                                        &format, &items, &after, &data) == Success &&
                     type != None;
    if (data != nullptr)
        XFree(data);
    return has;
}

// The window manager's client that holds window: the first of it and its ancestors with a WM_STATE, as a
// window manager sets on the windows it manages; where none has one (no window manager runs), the topmost
// below the root.
::Window clientWindowOf(::Display* display, ::Window window)
{
    const ::Atom wmState = XInternAtom(display, "WM_STATE", True);
    return XWindowTree::topLevel(display, window,
                                 [&](::Window w)
                                 { return wmState != None && hasWindowManagerState(display, w, wmState); });
}
} // namespace

namespace EditorWindowOwner
{
void keepAbove(juce::ComponentPeer& editorWindow, juce::Component& owner)
{
    auto* ownerPeer = owner.getPeer();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    const auto own = (::Window)(juce::pointer_sized_int)editorWindow.getNativeHandle();
    if (ownerPeer == nullptr || display == nullptr || own == 0)
        return;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto client =
        clientWindowOf(display, (::Window)(juce::pointer_sized_int)ownerPeer->getNativeHandle());
    if (client == 0 || client == own)
        return;
    XSetTransientForHint(display, own, client);
    XFlush(display);
}
} // namespace EditorWindowOwner
