#include "standalone/MultiResolutionWindow.h"

#include "standalone/WindowManagerName.h"

MultiResolutionWindow::MultiResolutionWindow(const juce::String& title)
    : juce::DocumentWindow(title, juce::Colours::black,
                           juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false)
{
    // Styled before it goes on the desktop: the framework shows a native window that it makes anew for a
    // new style at once, wherever it stands, before its owner has placed it.
    setUsingNativeTitleBar(true);
    setResizable(false, false);
    addKeyListener(this);
    addToDesktop(getDesktopWindowStyleFlags());
}

MultiResolutionWindow::~MultiResolutionWindow()
{
    removeKeyListener(this);
}

void MultiResolutionWindow::parentHierarchyChanged()
{
    juce::DocumentWindow::parentHierarchyChanged();
    if (auto* peer = getPeer())
        setWindowManagerName(*peer, getName());
}

void MultiResolutionWindow::setName(const juce::String& title)
{
    juce::DocumentWindow::setName(title);
    if (auto* peer = getPeer())
        setWindowManagerName(*peer, title);
}

void MultiResolutionWindow::addLayout(int id, const juce::String& name, int width, int height)
{
    layouts[id] = Layout{name, width, height};
}

void MultiResolutionWindow::setLayout(int id)
{
    const auto found = layouts.find(id);
    if (found == layouts.end())
        return;

    currentId = id;
    current = found->second;
    centreWithSize(current.width, current.height);

    if (auto* content = getContentComponent())
    {
        // The content must lay itself out even when it already has this size.
        if (content->getWidth() == current.width && content->getHeight() == current.height)
            content->setSize(1, 1);
        content->setSize(current.width, current.height);
    }
}

void MultiResolutionWindow::closeButtonPressed()
{
    if (auto* application = juce::JUCEApplicationBase::getInstance())
        application->systemRequestedQuit();
}

bool MultiResolutionWindow::keyPressed(const juce::KeyPress&, juce::Component*)
{
    return true;
}
