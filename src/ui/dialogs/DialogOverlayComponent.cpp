#include "ui/dialogs/DialogOverlayComponent.h"

#include "ui/toolkit/LayoutIntent.h"
#include "ui/toolkit/TNHeaderComponent.h"

// The keys that reach the dialog itself, or its window when nothing else there used them.
class DialogOverlayComponent::Keys : public juce::KeyListener
{
public:
    explicit Keys(DialogOverlayComponent& owner) : dialog(owner) {}

    bool keyPressed(const juce::KeyPress& key, juce::Component*) override
    {
        if (key != juce::KeyPress::returnKey && key != juce::KeyPress::escapeKey)
            return false;
        dialog.answerKey(key == juce::KeyPress::returnKey); // may delete the dialog, and this
        return true;
    }

private:
    DialogOverlayComponent& dialog;
};

namespace
{
constexpr int headerHeight = 30, contentTop = 40, buttonWidth = 80, buttonHeight = 25, buttonPitch = 90;
}

DialogOverlayComponent::DialogOverlayComponent(DialogListener* l, int id, std::unique_ptr<juce::Component> c,
                                               ResourceArchive* resources, const juce::String& title,
                                               const juce::String& button1Text,
                                               const juce::String& button2Text,
                                               const juce::String& button3Text)
    : listener(l), dialogId(id), content(std::move(c))
{
    jassert(content != nullptr);
    LayoutIntent::setLiesOverSiblings(*this);
    content->addComponentListener(this);

    background = std::make_unique<DialogBackground>();
    view = std::make_unique<juce::Viewport>();
    view->setScrollBarsShown(true, true); // each only when the content needs it
    // A dark thumb on a light track, like the dialog's buttons on its box.
    for (auto* bar : {&view->getVerticalScrollBar(), &view->getHorizontalScrollBar()})
    {
        bar->setColour(juce::ScrollBar::thumbColourId, juce::Colour(0xff555555));
        bar->setColour(juce::ScrollBar::trackColourId, juce::Colour(0xffd4d4d4));
    }
    view->setViewedComponent(content.get(), false);
    background->addAndMakeVisible(view.get());

    header = std::make_unique<TNHeaderComponent>(resources, title, nullptr);
    background->addAndMakeVisible(header.get());
    header->setBounds(0, 0, content->getWidth(), headerHeight);

    auto makeButton = [this](std::unique_ptr<juce::TextButton>& button, const juce::String& text)
    {
        if (text.isEmpty())
            return;
        button = std::make_unique<juce::TextButton>(juce::String());
        background->addAndMakeVisible(button.get());
        button->setButtonText(text);
        button->addListener(this);
    };
    makeButton(button1, button1Text);
    makeButton(button2, button2Text);
    makeButton(button3, button3Text);

    layoutBox();
    addAndMakeVisible(background.get());
    setOpaque(false);
    setWantsKeyboardFocus(true);
    keys = std::make_unique<Keys>(*this);
    addKeyListener(keys.get());
    juce::Desktop::getInstance().addFocusChangeListener(this);
}

DialogOverlayComponent::~DialogOverlayComponent()
{
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    if (window != nullptr)
        window->removeKeyListener(keys.get());
    removeKeyListener(keys.get());
    giveFocusBack();
    if (content != nullptr)
        content->removeComponentListener(this);
    if (listener != nullptr)
    {
        bool close = true;
        listener->dialogButtonClicked(dialogId, -1, close);
    }
    button3.reset();
    button2.reset();
    button1.reset();
    view->setViewedComponent(nullptr, false);
    view.reset();
    background.reset();
    header.reset();
    content.reset();
}

juce::TextButton* DialogOverlayComponent::getButton(int index) const
{
    switch (index)
    {
    case 0:
        return button1.get();
    case 1:
        return button2.get();
    case 2:
        return button3.get();
    default:
        return nullptr;
    }
}

void DialogOverlayComponent::layoutBox()
{
    if (content == nullptr)
        return;
    juce::Array<juce::TextButton*> buttons;
    for (auto* button : {button1.get(), button2.get(), button3.get()})
        if (button != nullptr)
            buttons.add(button);

    // Without a parent yet there is no limit; once shown, the box keeps inside its parent.
    auto* parent = getParentComponent();
    const int roomWidth = parent != nullptr ? parent->getWidth() - 2 * parentMargin : 1 << 20;
    const int roomHeight = parent != nullptr ? parent->getHeight() - 2 * parentMargin : 1 << 20;

    const int chromeHeight = buttons.isEmpty() ? contentTop : contentTop + 45;
    const int contentWidth = content->getWidth(), contentHeight = content->getHeight();
    const int viewHeight =
        juce::jlimit(juce::jmin(contentHeight, buttonHeight), contentHeight, roomHeight - chromeHeight);
    // A scrolling text keeps its full width beside the scroll bar.
    const int scrollBar = viewHeight < contentHeight ? view->getScrollBarThickness() : 0;

    // The box is also wide enough for its row of buttons with 10 pixels each side: a narrow text with
    // several buttons would otherwise cut the outer buttons off, and they could not be pressed.
    const int buttonRowWidth = buttons.isEmpty() ? 0 : buttonPitch * buttons.size() + 10;
    const int boxWidth =
        juce::jmax(buttonRowWidth,
                   juce::jmin(roomWidth, juce::jmax(contentWidth + scrollBar, header->getPreferredWidth())));
    const int viewWidth = juce::jmin(contentWidth + scrollBar, boxWidth);
    header->setBounds(0, 0, boxWidth, headerHeight);
    // Content narrower than the box (a short alert under a long title) stands in the middle.
    view->setBounds((boxWidth - viewWidth) / 2, contentTop, viewWidth, viewHeight);

    background->setSize(boxWidth, viewHeight + chromeHeight);

    int x = (boxWidth - buttonPitch * buttons.size() + 10) / 2;
    for (auto* button : buttons)
    {
        button->setBounds(x, viewHeight + 50, buttonWidth, buttonHeight);
        x += buttonPitch;
    }
    centreBox();
}

void DialogOverlayComponent::centreBox()
{
    if (auto* parent = getParentComponent())
        background->setTopLeftPosition((parent->getWidth() - background->getWidth()) / 2,
                                       (parent->getHeight() - background->getHeight()) / 2);
}

void DialogOverlayComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff555555).withAlpha(0.8f));
}

void DialogOverlayComponent::parentHierarchyChanged()
{
    fillParent();
}

void DialogOverlayComponent::parentSizeChanged()
{
    // A window that shrinks under an open dialog still shows its title and its buttons.
    fillParent();
}

void DialogOverlayComponent::fillParent()
{
    if (auto* parent = getParentComponent())
    {
        setSize(parent->getWidth(), parent->getHeight());
        layoutBox();
        watchWindow();
        takeFocus();
    }
    else if (ownedByItself)
    {
        // Nothing else would delete it now.
        listener = nullptr;
        delete this;
    }
}

void DialogOverlayComponent::buttonClicked(juce::Button* button)
{
    if (listener != nullptr)
    {
        bool close = true;
        const int index = button == button1.get() ? 0 : button == button2.get() ? 1 : 2;
        if (!listener->dialogButtonClicked(dialogId, index, close))
            listener = nullptr;
        if (close)
            closeAndDelete();
        return;
    }
    closeAndDelete();
}

void DialogOverlayComponent::componentMovedOrResized(juce::Component& component, bool, bool wasResized)
{
    // Moves of the content are the view scrolling it.
    if (&component == content.get() && wasResized)
        layoutBox();
}

void DialogOverlayComponent::componentBeingDeleted(juce::Component& component)
{
    if (&component != content.get())
        return;
    content->removeComponentListener(this);
    view->setViewedComponent(nullptr, false);
    // The content is on its way out: it is somebody else's now, and nobody is told.
    content.release();
    listener = nullptr;
    closeAndDelete();
}

void DialogOverlayComponent::answerKey(bool isReturn)
{
    auto* target = isReturn             ? button1.get()
                   : button3 != nullptr ? button3.get()
                   : button2 != nullptr ? button2.get()
                                        : button1.get();
    // As a click would: the listener hears the button and may keep the dialog open.
    if (target != nullptr)
        buttonClicked(target);
    else if (!isReturn)
        closeAndDelete();
}

void DialogOverlayComponent::watchWindow()
{
    auto* top = getTopLevelComponent();
    if (top == window.getComponent() || top == this)
        return;
    if (window != nullptr)
        window->removeKeyListener(keys.get());
    window = top;
    window->addKeyListener(keys.get());
}

void DialogOverlayComponent::takeFocus()
{
    if (!isShowing() || hasKeyboardFocus(true))
        return;
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focusBefore == nullptr && focused != nullptr && window != nullptr && window->isParentOf(focused))
        focusBefore = focused;
    grabKeyboardFocus();
}

void DialogOverlayComponent::globalFocusChanged(juce::Component* focused)
{
    // The focus went to a control of this window beneath this dialog, in the page or in a dialog this one
    // covers (a window given the focus back refocuses the control it last had, which may be the button
    // that opened the desktop's chooser): one that takes Return itself would keep the keys from the dialog.
    if (focused == nullptr || window == nullptr || !window->isParentOf(focused) || isOwnOrAbove(*focused))
        return;
    takeFocus();
}

bool DialogOverlayComponent::isOwnOrAbove(juce::Component& focused) const
{
    if (&focused == this || isParentOf(&focused))
        return true;
    // Of the components beside this dialog, the one that holds the control: a later one lies above it.
    auto* parent = getParentComponent();
    for (auto* holder = &focused; holder != nullptr && parent != nullptr;
         holder = holder->getParentComponent())
        if (holder->getParentComponent() == parent)
            return parent->getIndexOfChildComponent(holder) > parent->getIndexOfChildComponent(this);
    return false;
}

void DialogOverlayComponent::giveFocusBack()
{
    // The user goes on where the dialog came in, typing a name for instance.
    if (focusBefore != nullptr && focusBefore->isShowing() && hasKeyboardFocus(true))
        focusBefore->grabKeyboardFocus();
}

void DialogOverlayComponent::closeAndDelete()
{
    giveFocusBack();       // while it is still in the window
    ownedByItself = false; // deleted here, not once more when it leaves its parent
    if (auto* parent = getParentComponent())
        parent->removeChildComponent(this);
    delete this;
}
