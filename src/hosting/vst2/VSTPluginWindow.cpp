// The framework's X11 connection is asked where the window is in pixels.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "hosting/vst2/VSTPluginWindow.h"

#include "hosting/vst2/EditorWindowFrame.h"
#include "hosting/vst2/EditorWindowHints.h"
#include "hosting/vst2/EditorWindowOwner.h"
#include "hosting/vst2/VSTPluginEditor.h"

#include <utility>

VSTPluginWindow::VSTPluginWindow(juce::AudioProcessorEditor* editor, EditorWindowPlace& placeToKeep,
                                 juce::Component* owner)
    : juce::DocumentWindow(editor->getName(), juce::Colour(245, 245, 245), juce::DocumentWindow::closeButton,
                           false),
      place(placeToKeep)
{
    // The window goes on screen only once it has the editor's size: a size of its own, corrected later,
    // could come back from the window system after the editor's and be handed to the plug-in.
    setUsingNativeTitleBar(true);
    setContentOwned(editor, true);
    // A new window has no frame yet: the window manager puts the frame's top left where the window asks to
    // be. The frame is the last window's until this one's is known.
    const auto& last = place.frame;
    askedAt =
        EditorWindowFrame::onScreen({place.topLeft.x, place.topLeft.y, getWidth() + last.getLeftAndRight(),
                                     getHeight() + last.getTopAndBottom()});
    setTopLeftPosition(askedAt);
    addToDesktop();
    // Before it is shown: a window manager reads whose window it is, and its size hints, as it maps it.
    keepFixedSize();
    if (auto* peer = getPeer(); peer != nullptr && owner != nullptr)
        EditorWindowOwner::keepAbove(*peer, *owner);
    // The framework moves a window to the place it has for it at its first paint. Shown, that paint can come
    // while the window manager frames the window, when the place heard is inside a frame not yet put where
    // asked, and the window would be sent there; it also rewrites the hints that ask for the place just as
    // the window manager reads them. So the first paint is done before the window is shown.
    if (auto* peer = getPeer())
    {
        peer->repaint(getLocalBounds());
        peer->performAnyPendingRepaintsNow();
    }
    setVisible(true);
}

juce::BorderSize<int> VSTPluginWindow::frameSize() const
{
    return frame.value_or(place.frame);
}

void VSTPluginWindow::noteFrame()
{
    auto* peer = getPeer();
    const auto pixels = peer != nullptr ? EditorWindowFrame::find(*peer) : std::nullopt;
    beingFramed = pixels && !pixels->shown;
    if (!pixels || beingFramed)
        return;
    // In logical units rounded as the window's own place is, so that the place less the frame is the frame's
    // place at any scale; the framework's own idea of the frame can be taken at the wrong scale while the
    // window is new.
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = displays.getDisplayForRect(pixels->window, true);
    const auto outer = displays.physicalToLogical(pixels->frame, display);
    const auto inner = displays.physicalToLogical(pixels->window, display);
    // Only a frame in step with the window's own place and size counts: the window may not have heard yet of
    // the framing (its place is still the one it asked for), or the server may not have moved it yet.
    if (inner == getScreenBounds())
        frame =
            juce::BorderSize<int>(inner.getY() - outer.getY(), inner.getX() - outer.getX(),
                                  outer.getBottom() - inner.getBottom(), outer.getRight() - inner.getRight());
}

void VSTPluginWindow::childBoundsChanged(juce::Component* child)
{
    // Only ahead of a resize to the content's new size. The window also lays its content out at every size it
    // hears, and while the window manager has not yet answered a resize that is the size the window asked to
    // leave: a move then would ask for that size again, after the new one, and the window would keep it.
    if (child == getContentComponent() && !holdsContent())
    {
        // A size asked for while the window manager holds the window would be the one it gives back, at the
        // place the window has then: the window takes the content's size once let go.
        if (heldByWindowManager())
        {
            watchWindowManager();
            return;
        }
        takeFramedPlace();
    }
    juce::DocumentWindow::childBoundsChanged(child);
}

bool VSTPluginWindow::holdsContent()
{
    const auto* content = getContentComponent();
    const auto border = getContentComponentBorder();
    return content != nullptr && content->getWidth() + border.getLeftAndRight() == getWidth() &&
           content->getHeight() + border.getTopAndBottom() == getHeight();
}

void VSTPluginWindow::takeFramedPlace()
{
    auto* peer = getPeer();
    if (frame || peer == nullptr)
        return;
    const auto pixels = EditorWindowFrame::find(*peer);
    const auto own = peer->getFrameSizeIfPresent();
    if (!pixels || (pixels->shown && !own))
        return;
    // While the window manager frames the window, the place heard may be inside a frame not yet put where
    // asked: the window keeps the place it asked for, less the frame the framework has in mind. A window
    // manager may say the frame's size only as it shows it: knowing none yet, the framework asks for the
    // frame's place itself.
    const auto border = own ? *own : juce::BorderSize<int>();
    const auto place =
        pixels->shown
            ? juce::Desktop::getInstance().getDisplays().physicalToLogical(pixels->window).getPosition()
            : askedAt + juce::Point<int>(border.getLeft(), border.getTop());
    if (place != getScreenPosition())
        setTopLeftPosition(place);
}

void VSTPluginWindow::moved()
{
    juce::DocumentWindow::moved();
    keepFixedSize();
    // The framework gives a window the scale of the display it moved onto.
    followEditorScale();
    // The window may just have heard where the window manager put it.
    if (!frame)
        noteFrame();
    noteUserPlace();
}

void VSTPluginWindow::resized()
{
    // A size the window manager gives of its own accord (fullscreen, maximized, or resized in spite of the
    // hints) is the window's alone: the editor, and the plug-in's window in it, keep the plug-in's size. A
    // size of the window's own making holds its content, or comes as it takes a new scale.
    if (getContentComponent() != nullptr && !holdsContent() && !takingScale)
    {
        watchWindowManager();
        askForContentSize();
        return;
    }
    juce::DocumentWindow::resized();
    keepFixedSize();
    keepOnScreen();
    noteUserPlace();
}

bool VSTPluginWindow::heldByWindowManager()
{
    auto* peer = getPeer();
    return peer != nullptr && EditorWindowFrame::heldByWindowManager(*peer);
}

void VSTPluginWindow::watchWindowManager()
{
    if (!isTimerRunning())
        startTimer(50);
}

void VSTPluginWindow::timerCallback()
{
    if (heldByWindowManager())
    {
        held = true;
        return;
    }
    if (std::exchange(held, false))
        settlingTurns = 20;
    if (settlingTurns > 0)
    {
        // A window manager letting go may place the window once more, after it said so.
        --settlingTurns;
        const auto at = getScreenPosition();
        if (!holdsContent() ||
            (userPlace && frame && (std::abs(at.x - userPlace->x) > 1 || std::abs(at.y - userPlace->y) > 1)))
            takeUserPlace();
    }
    else if (!holdsContent())
        askForContentSize();
    if (keepingFramePixelsTurns > 0)
    {
        --keepingFramePixelsTurns;
        keepFramePixels();
    }
    if (holdsContent() && settlingTurns == 0 && keepingFramePixelsTurns == 0 && hasContentSizeOnServer())
    {
        // Back at its size: a size the window manager gives next is undone too, the same one again as well.
        sizeAskedBackFrom = {};
        stopTimer();
    }
}

bool VSTPluginWindow::hasContentSizeOnServer()
{
    auto* peer = getPeer();
    const auto pixels = peer != nullptr ? EditorWindowFrame::ownPixels(*peer) : std::nullopt;
    return pixels && juce::Point<int>(pixels->getWidth(), pixels->getHeight()) == contentPixels();
}

void VSTPluginWindow::noteUserPlace()
{
    // Not while the window manager holds the window, nor as it lets go: it may give the window back its size
    // before it says so, at a place of its own. Only at the content's size on the server: the window may have
    // asked for it and not had it yet.
    if (holdsContent() && !held && settlingTurns == 0 && !heldByWindowManager() && hasContentSizeOnServer())
        userPlace = getScreenPosition();
}

void VSTPluginWindow::takeUserPlace()
{
    const auto* content = getContentComponent();
    if (content == nullptr)
        return;
    const auto border = getContentComponentBorder();
    auto bounds = getBounds().withSize(content->getWidth() + border.getLeftAndRight(),
                                       content->getHeight() + border.getTopAndBottom());
    // Not framed yet, it stays where it is to be framed.
    if (userPlace && frame)
        bounds.setPosition(*userPlace);
    if (bounds != getBounds())
        setBounds(bounds);
}

void VSTPluginWindow::askForContentSize()
{
    // Asked once for each size the window manager gives until the window has its size again: one that refuses
    // gives that size again. Not while the window manager holds the window: it would give that size back as
    // it lets go, at the place the window has meanwhile.
    const juce::Point<int> given{getWidth(), getHeight()};
    if (given == sizeAskedBackFrom)
        return;
    juce::MessageManager::callAsync(
        [safe = juce::Component::SafePointer<VSTPluginWindow>(this), given]
        {
            if (safe == nullptr || safe->holdsContent() || safe->held || safe->heldByWindowManager())
                return;
            safe->sizeAskedBackFrom = given;
            // Framed, where the user left it: a window manager may have moved it to fit the size it gave.
            // Being framed, the window may have heard its frame's first place, not the one it asked for.
            if (!safe->frame)
                safe->takeFramedPlace();
            safe->takeUserPlace();
        });
}

void VSTPluginWindow::paintOverChildren(juce::Graphics& g)
{
    juce::DocumentWindow::paintOverChildren(g);
    // The framework places the window again, its hints written anew, also as it makes a new image to paint a
    // resized window in, where neither moved() nor resized() follows; the editor may cover all the window.
    keepFixedSize();
}

juce::Point<int> VSTPluginWindow::contentPixels()
{
    const auto* content = getContentComponent();
    if (content == nullptr)
        return {};
    // In pixels as the framework makes the window's.
    const auto border = getContentComponentBorder();
    const auto pixels = juce::Desktop::getInstance().getDisplays().logicalToPhysical(getBounds().withSize(
        content->getWidth() + border.getLeftAndRight(), content->getHeight() + border.getTopAndBottom()));
    return {pixels.getWidth(), pixels.getHeight()};
}

void VSTPluginWindow::keepFixedSize()
{
    if (auto* peer = getPeer(); peer != nullptr && getContentComponent() != nullptr)
        EditorWindowHints::keepSize(*peer, contentPixels());
}

void VSTPluginWindow::broughtToFront()
{
    // A window manager maps the window once it has framed it, maybe without moving it.
    juce::DocumentWindow::broughtToFront();
    noteFrame();
}

void VSTPluginWindow::parentSizeChanged()
{
    // The framework tells each window so as it finds its displays again.
    juce::DocumentWindow::parentSizeChanged();
    followDisplayScale();
}

void VSTPluginWindow::followDisplayScale()
{
    auto* peer = getPeer();
    if (peer == nullptr)
        return;
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto pixels = juce::XWindowSystem::getInstance()->getWindowBounds(
        (::Window)(juce::pointer_sized_int)peer->getNativeHandle(), 0);
    const auto* display = displays.getDisplayForRect(pixels, true);
    if (display != nullptr &&
        !juce::approximatelyEqual(display->scale / juce::Desktop::getInstance().getGlobalScaleFactor(),
                                  peer->getPlatformScaleFactor()))
    {
        // The framework gives a window its new scale as it places it, and places it only where it changes.
        // At the size that keeps the plug-in's pixels at the new scale: at its old logical size it would be
        // twice as large, or half, for a moment, and kept on the screen as such.
        auto bounds = getBounds().withPosition(displays.physicalToLogical(pixels.getPosition(), display));
        // The frame stays where it is on the screen, from one place in pixels kept through the changes: taken
        // anew from the place last reached in each scale's whole units, it would creep a pixel or more each
        // time.
        if (const auto outer = outerPixels())
        {
            const auto at = outer->getPosition();
            if (!framePixelsKept || std::abs(at.x - framePixelsKept->x) > 2 ||
                std::abs(at.y - framePixelsKept->y) > 2)
                framePixelsKept = at;
            bounds.setPosition(placeOfFrameAt(*framePixelsKept, *display));
            // The framework's idea of the frame is learnt anew at the new scale as the window manager
            // answers: the place is looked at again until then.
            keepingFramePixelsTurns = 20;
            watchWindowManager();
        }
        if (auto* editor = dynamic_cast<VSTPluginEditor*>(getContentComponent()))
        {
            const auto size = editor->sizeAtScale(display->scale);
            const auto border = getContentComponentBorder();
            bounds.setSize(size.x + border.getLeftAndRight(), size.y + border.getTopAndBottom());
        }
        const juce::ScopedValueSetter<bool> placing(takingScale, true);
        setBounds(bounds.translated(1, 0));
        setBounds(bounds);
    }
    followEditorScale();
}

juce::Point<int> VSTPluginWindow::placeOfFrameAt(juce::Point<int> pixels,
                                                 const juce::Displays::Display& display)
{
    // The framework moves the window by its own idea of the frame, which is given back.
    const auto present = getPeer()->getFrameSizeIfPresent();
    const auto own = present ? *present : juce::BorderSize<int>();
    return juce::Desktop::getInstance().getDisplays().physicalToLogical(pixels, &display) +
           juce::Point<int>(own.getLeft(), own.getTop());
}

std::optional<juce::Rectangle<int>> VSTPluginWindow::outerPixels()
{
    auto* peer = getPeer();
    if (peer == nullptr)
        return std::nullopt;
    if (const auto framed = EditorWindowFrame::find(*peer))
        return framed->shown ? std::optional<juce::Rectangle<int>>(framed->frame) : std::nullopt;
    return EditorWindowFrame::ownPixels(*peer);
}

void VSTPluginWindow::keepFramePixels()
{
    const auto outer = outerPixels();
    if (!framePixelsKept || !outer)
        return;
    const auto at = outer->getPosition();
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(*outer, true);
    if (display != nullptr &&
        (std::abs(at.x - framePixelsKept->x) > 1 || std::abs(at.y - framePixelsKept->y) > 1))
        setTopLeftPosition(placeOfFrameAt(*framePixelsKept, *display));
}

void VSTPluginWindow::followEditorScale()
{
    if (takingScale)
        return;
    if (auto* editor = dynamic_cast<VSTPluginEditor*>(getContentComponent()))
        editor->followScale();
}

void VSTPluginWindow::keepOnScreen()
{
    if (!isOnDesktop())
        return;
    // A window not framed yet stands where its frame is to come.
    const auto border = frameSize();
    const auto outer = frame ? border.addedTo(getBounds())
                             : juce::Rectangle<int>(getX(), getY(), getWidth() + border.getLeftAndRight(),
                                                    getHeight() + border.getTopAndBottom());
    // The framework moves the window by its own idea of the frame, which can differ from the frame by a
    // rounding at 2x: given that back, the frame comes where it is asked to.
    if (const auto fitted = EditorWindowFrame::onScreen(outer); fitted != outer.getPosition())
    {
        const auto present = getPeer()->getFrameSizeIfPresent();
        const auto own = present ? *present : juce::BorderSize<int>();
        setTopLeftPosition(fitted.x + own.getLeft(), fitted.y + own.getTop());
    }
}

VSTPluginWindow::~VSTPluginWindow()
{
    // The frame's top left: a window manager puts a new window's frame where the window asks to be. The
    // frame is learnt with the window's place, so the two agree (a move of its own that the server has made
    // already brings no event); a window not framed yet stands where its frame is to come, and the frame
    // known last stays the one expected.
    noteFrame();
    if (frame)
        place.frame = *frame;
    // Closed while the window manager frames it, the place it has heard may be inside a frame not yet put in
    // place: it was where it asked to be.
    const auto at = !frame && beingFramed ? askedAt
                                          : juce::Point<int>{getX() - (frame ? frame->getLeft() : 0),
                                                             getY() - (frame ? frame->getTop() : 0)};
    // Off the unit scale the framework rounds the window's place and the frame to logical units apart, and
    // moves the window by up to a unit as it resizes it: a place within a unit of the one asked for is kept
    // as asked, or the editor would creep a unit further at every Show.
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(getScreenBounds());
    const bool rounded = display != nullptr && !juce::approximatelyEqual(display->scale, 1.0);
    const bool kept = rounded && std::abs(at.x - askedAt.x) <= 1 && std::abs(at.y - askedAt.y) <= 1;
    place.topLeft = kept ? askedAt : at;
    // Away from the screen first, then let go of the plug-in, so that its going (or its flipping)
    // causes no new events for the window that is being torn down.
    setVisible(false);
    if (auto* editor = dynamic_cast<VSTPluginEditor*>(getContentComponent()))
        editor->closePluginEditor();
    clearContentComponent();
}

void VSTPluginWindow::closeButtonPressed()
{
    delete this;
}
