// The framework's X11 connection marks the editor's window as transient for its owner's.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "hosting/vst2/EditorWindowOwner.h"

#include "platform/XWindowTree.h"

namespace EditorWindowOwner
{
void keepAbove(juce::ComponentPeer& editorWindow, juce::Component& owner)
{
    auto* ownerPeer = owner.getPeer();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    const auto own = (::Window)(juce::pointer_sized_int)editorWindow.getNativeHandle();
    // Returns quietly when owner has no peer on screen, the framework has no X display, or the
    // editor's window has no native handle yet.
    if (ownerPeer == nullptr || display == nullptr || own == 0)
        return;
    // The X calls below go through the framework's shared connection, so they are made under its
    // lock.
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto client =
        XWindowTree::clientWindow(display, (::Window)(juce::pointer_sized_int)ownerPeer->getNativeHandle());
    // No hint when no owning window is found, or when it is the editor's own window.
    if (client == 0 || client == own)
        return;
    XSetTransientForHint(display, own, client);
    // Sends the buffered request now, so the server has the hint before the editor's window is
    // shown.
    XFlush(display);
}
} // namespace EditorWindowOwner
