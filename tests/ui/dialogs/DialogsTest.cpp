/*
 * Tests the dialog helpers on a panel inside the window fixture's content. They check where the
 * box, header, content and buttons stand in pixels, what a RecordingDialogListener hears on clicks
 * and deletions, and which deletion tells it. They also cover scrolling of text taller than the
 * window, line breaking around a quoted symbol, and keyboard focus on a real display. A dialog
 * that may delete itself is watched through a SafePointer. Any other dialog is deleted by the test
 * or held in a unique_ptr.
 */
#include "ui/dialogs/Dialogs.h"
#include "core/UserFileName.h"
#include "ui/dialogs/AlertComponent.h"
#include "ui/dialogs/WindowFixture.h"
#include "ui/toolkit/TNHeaderComponent.h"

namespace
{
using Call = RecordingDialogListener::Call;

// A dialog that may have deleted itself.
using DialogPointer = juce::Component::SafePointer<DialogOverlayComponent>;

// The ASSERTs end only this helper, not the calling test, which then goes on with its own checks.
void click(DialogOverlayComponent* dialog, int index)
{
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->getButton(index), nullptr);
    // The framework's own click path: the button reports the click from the message loop.
    dialog->getButton(index)->triggerClick();
    // The 30 ms pump gives the message loop time to deliver the click and any deletion it causes.
    GuiTest::pumpFor(30);
}

// Where the content stands in the dialog's box.
juce::Point<int> positionInBox(DialogOverlayComponent& dialog)
{
    // The content's origin, mapped into the box's coordinates.
    return dialog.getBox()->getLocalPoint(dialog.getContent(), juce::Point<int>());
}

// A plain component of fixed size, so the layout sums can be checked in whole pixels.
std::unique_ptr<juce::Component> blankContent(int width, int height)
{
    auto content = std::make_unique<juce::Component>();
    content->setSize(width, height);
    return content;
}
} // namespace

class DialogsTest : public WindowTest
{
};

TEST_F(DialogsTest, MessageDialogHasOneCentredOkButtonAndDeletesItselfWhenClicked)
{
    auto& owner = addPanel({10, 10, 200, 100});
    // Held through a SafePointer because clicking Ok deletes the dialog.
    DialogPointer dialog = showMessageDialog("Error", "Could not open the file", &owner);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getParentComponent(), content.get()) << "shown over the main content";
    EXPECT_EQ(dialog->getBounds(), content->getLocalBounds());

    auto* ok = dialog->getButton(0);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->getButtonText(), "Ok");
    EXPECT_EQ(dialog->getButton(1), nullptr);
    const int boxWidth = dialog->getBox()->getWidth();
    // For content height h, the button's top is h + 50, its bottom h + 75, and the box ends at h +
    // 85. With the content at y 40, that leaves a 10 pixel gap above the button and another below
    // it.
    EXPECT_EQ(ok->getBounds(),
              juce::Rectangle<int>((boxWidth - 80) / 2, dialog->getContent()->getHeight() + 50, 80, 25));
    EXPECT_EQ(dialog->getBox()->getHeight(), dialog->getContent()->getHeight() + 85);
    // The fixture's content is 960 pixels wide.
    EXPECT_EQ(dialog->getBox()->getX(), (960 - boxWidth) / 2) << "the box is centred in the content";

    click(dialog.getComponent(), 0);
    EXPECT_EQ(dialog, nullptr);
    // The panel is the content's only other child, so nothing else of the dialog stays behind.
    EXPECT_EQ(content->getNumChildComponents(), 1) << "only the panel is left";
}

// How a listener's answer and close flag decide what it hears and whether the dialog stays.
TEST_F(DialogsTest, ListenerAnswerAndCloseFlagDecideWhatItHearsAndWhetherTheDialogStays)
{
    struct Case
    {
        const char* name;
        bool answer, keepOpen;
        std::vector<Call> afterFirstClick;
        bool openAfterFirstClick;
        std::vector<Call> afterSecondClick; // second click on "Ok" when still open
    };
    // Each Call is an identifier and a button index, with -1 for the dialog's going. In "stays
    // attached" the Cancel click gives {3, 1} and the close then gives {3, -1}. In "detaches" the
    // listener answered false, so it hears no close. Calls accumulate over both clicks.
    const Case cases[] = {
        {"stays attached", true, false, {{3, 1}, {3, -1}}, false, {}},
        {"detaches", false, false, {{3, 1}}, false, {}},
        {"keeps open and attached", true, true, {{3, 1}}, true, {{3, 1}, {3, 0}}},
        {"keeps open and detaches", false, true, {{3, 1}}, true, {{3, 1}}},
    };
    auto& owner = addPanel({0, 0, 100, 100});
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingDialogListener listener;
        listener.answer = c.answer;
        listener.keepOpen = c.keepOpen;
        DialogPointer dialog = showOkCancelDialog(&listener, 3, "Delete", "Delete the project?", &owner);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->getButton(0)->getButtonText(), "Ok");
        EXPECT_EQ(dialog->getButton(1)->getButtonText(), "Cancel");

        // The first click is on Cancel, index 1.
        click(dialog.getComponent(), 1);
        EXPECT_EQ(listener.calls, c.afterFirstClick);
        EXPECT_EQ(dialog != nullptr, c.openAfterFirstClick);
        if (dialog == nullptr)
            continue;
        // Cleared so that the Ok click really closes the dialog.
        listener.keepOpen = false;
        click(dialog.getComponent(), 0);
        // An attached listener hears the closing {3, -1} after whatever the Ok click reported.
        if (c.answer)
        {
            auto expected = c.afterSecondClick;
            expected.push_back({3, -1});
            EXPECT_EQ(listener.calls, expected);
        }
        else
            EXPECT_EQ(listener.calls, c.afterSecondClick) << "a detached listener hears nothing more";
        EXPECT_EQ(dialog, nullptr) << "the next click closes the dialog";
    }
}

TEST_F(DialogsTest, ThreeButtonsStandInACentredRow)
{
    auto& owner = addPanel({0, 0, 100, 100});
    auto* dialog = showDialog(nullptr, -1, "Save", blankContent(300, 60), &owner, "Yes", "No", "Cancel");
    ASSERT_NE(dialog, nullptr);
    // The header needs less than the content's 300 pixels, so the box width comes from the content
    // alone.
    ASSERT_LT(dialog->getHeader()->getPreferredWidth(), 300);
    EXPECT_EQ(dialog->getBox()->getWidth(), 300);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dialog->getButton(i)->getBounds(), juce::Rectangle<int>(20 + 90 * i, 110, 80, 25));
    EXPECT_EQ(dialog->getHeader()->getBounds(), juce::Rectangle<int>(0, 0, 300, 30));
    EXPECT_EQ(positionInBox(*dialog), juce::Point<int>(0, 40));
    // No button was clicked, so the dialog has not deleted itself and the test deletes it.
    delete dialog;
}

TEST_F(DialogsTest, DialogWithoutButtonsIsFortyPixelsTallerThanItsContent)
{
    auto& owner = addPanel({0, 0, 100, 100});
    std::unique_ptr<DialogOverlayComponent> dialog(
        showDialog(nullptr, -1, "Scanning", blankContent(300, 60), &owner, {}));
    ASSERT_NE(dialog, nullptr);
    // Header 30, gap 10 and content 60 make 100, with no button row below.
    EXPECT_EQ(dialog->getBox()->getHeight(), 100);
}

TEST_F(DialogsTest, ShortAlertIsAsWideAsItsHeaderNeeds)
{
    auto& owner = addPanel({0, 0, 100, 100});
    std::unique_ptr<DialogOverlayComponent> dialog(
        showMessageDialog("A considerably long dialog title for a short text", "Done", &owner));
    ASSERT_NE(dialog, nullptr);
    const int preferred = dialog->getHeader()->getPreferredWidth();
    // The header must be the wider part, or this test would not prove that the box takes its
    // width.
    ASSERT_GT(preferred, dialog->getContent()->getWidth());
    EXPECT_EQ(dialog->getBox()->getWidth(), preferred);
    EXPECT_EQ(dialog->getHeader()->getWidth(), preferred);
    EXPECT_EQ(positionInBox(*dialog).x, (preferred - dialog->getContent()->getWidth()) / 2)
        << "the text stands in the middle of the box";
}

TEST_F(DialogsTest, AlertWindowGrowsWithItsTextStaysCentredAndNeverShrinks)
{
    auto& owner = addPanel({0, 0, 100, 100});
    RecordingDialogListener listener;
    // The returned object owns the alert window, and resetting it deletes the dialog.
    auto window = createAlertWindow(&listener, 7, "Scanning", "Scanning", &owner, "Cancel");
    auto* dialog = dynamic_cast<DialogOverlayComponent*>(window->getComponent());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getParentComponent(), content.get());
    auto* box = dialog->getBox();
    const auto before = box->getBounds();

    window->setMessage("Scanning /usr/lib/vst/a-plug-in-with-a-rather-long-file-name.so\nand checking "
                       "it in a child process, which may take a while");
    const auto grown = box->getBounds();
    EXPECT_GT(grown.getWidth(), before.getWidth());
    EXPECT_GT(grown.getHeight(), before.getHeight());
    // Centred in the 960 by 690 content, whatever the new size.
    EXPECT_EQ(grown.getPosition(),
              juce::Point<int>((960 - grown.getWidth()) / 2, (690 - grown.getHeight()) / 2))
        << "the box stays centred";

    window->setMessage("Done");
    EXPECT_EQ(box->getBounds(), grown) << "a shorter text leaves the box as large as before";

    window.reset();
    // Deleting the window through its owner tells the listener once, with -1.
    EXPECT_EQ(listener.calls, (std::vector<Call>{{7, -1}})) << "the owner deleted it";
}

TEST_F(DialogsTest, ContentDeletedElsewhereClosesTheDialogWithoutTellingTheListener)
{
    auto& owner = addPanel({0, 0, 100, 100});
    RecordingDialogListener listener;
    DialogPointer dialog = showDialog(&listener, 4, "Edit", blankContent(200, 50), &owner, "Ok");
    ASSERT_NE(dialog, nullptr);
    // Deleting the content deletes the dialog around it, and the listener is told nothing.
    delete dialog->getContent();
    EXPECT_EQ(dialog, nullptr);
    EXPECT_TRUE(listener.calls.empty());
}

TEST_F(DialogsTest, DialogGoesWithTheWindowContentWithoutTellingItsListener)
{
    auto& owner = addPanel({0, 0, 100, 100});
    RecordingDialogListener listener, windowListener;
    DialogPointer dialog = showOkCancelDialog(&listener, 6, "Save", "Save the project?", &owner);
    ASSERT_NE(dialog, nullptr);
    auto window = createAlertWindow(&windowListener, 8, "Scan", "Scanning", &owner, "Cancel");

    // Destroying the window content takes the shown dialog with it. The alert window is held by
    // its own object, so it still tells its listener when that object is reset.
    content.reset(); // the window closes while both are shown
    EXPECT_EQ(dialog, nullptr);
    EXPECT_TRUE(listener.calls.empty());

    window.reset();
    EXPECT_EQ(windowListener.calls, (std::vector<Call>{{8, -1}})) << "an alert window is still its owner's";
}

TEST_F(DialogsTest, DialogDeletedByItsOwnerTellsTheListenerOnce)
{
    auto& owner = addPanel({0, 0, 100, 100});
    RecordingDialogListener listener;
    auto* dialog = showDialog(&listener, 5, "Edit", blankContent(200, 50), &owner, "Ok");
    // Deleted by hand, the dialog reports -1 exactly once.
    delete dialog;
    EXPECT_EQ(listener.calls, (std::vector<Call>{{5, -1}}));
}

// A box over a dialog owns the keyboard until it closes. A window given the focus back by the desktop (the
// file chooser's window gone) refocuses the control it last had, here the button of the dialog beneath that
// opened the chooser: the box takes the focus again, and Return closes it without clicking that button.
// On the display, whose keyboard focus one test at a time has.
class DialogsDisplay : public DialogsTest
{
};

TEST_F(DialogsDisplay, ABoxOverADialogTakesTheKeysBackFromTheDialogBeneath)
{
    if (!hasDisplay())
        GTEST_SKIP() << "no display";
    // The focus can only move between real windows once this window is on the desktop and showing.
    window->addToDesktop(0);
    window->setVisible(true);
    ASSERT_TRUE(pumpUntil([this] { return window->isShowing(); }, 5000));
    auto folders = blankContent(300, 100);
    juce::TextButton add("Add Folder");
    int clicks = 0;
    add.onClick = [&clicks]
    {
        ++clicks;
    };
    add.setBounds(10, 10, 100, 30);
    folders->addAndMakeVisible(add);
    const DialogPointer beneath =
        showDialog(nullptr, 1, "Folders", std::move(folders), content.get(), "Save", "Cancel");
    // The dialog beneath holds the focus first, as it would after its button opened the chooser.
    add.grabKeyboardFocus();
    ASSERT_TRUE(pumpUntil([&add] { return add.hasKeyboardFocus(false); }, 5000));

    // The chooser's window takes the focus; the refusal comes while the program's window has none.
    auto* peer = window->getPeer();
    // The box is shown while the peer has no focus, so it cannot take the focus then. The focus
    // gain after it is what must hand the keys to the box.
    peer->handleFocusLoss();
    const DialogPointer box = showMessageDialog("Error", "It is a file, not a folder.", content.get());
    ASSERT_NE(box.getComponent(), nullptr);
    peer->handleFocusGain();
    EXPECT_TRUE(pumpUntil([&box] { return box != nullptr && box->hasKeyboardFocus(true); }, 5000))
        << "the focus stayed on the button beneath";
    // If the button beneath still had the focus, Return would click it and raise the count.
    peer->handleKeyPress(juce::KeyPress(juce::KeyPress::returnKey));
    pumpFor(50);
    EXPECT_EQ(box.getComponent(), nullptr) << "Return did not close the box";
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(add.hasKeyboardFocus(false)) << "the button has the focus back";
    // No button of the dialog beneath was clicked, so it is still shown and the test deletes it.
    delete beneath.getComponent();
    window->removeFromDesktop();
}

TEST_F(DialogsTest, OwnerWithoutAWindowContentGetsNoDialog)
{
    juce::Component lonely;
    // The lonely component is inside no window content, so there is nowhere to show the dialog.
    EXPECT_EQ(showDialog(nullptr, -1, "Edit", blankContent(200, 50), &lonely, "Ok"), nullptr);
    EXPECT_EQ(getContentComponent(&lonely), nullptr);
}

TEST_F(DialogsTest, AlertButtonsTakeTheirColours)
{
    auto& owner = addPanel({0, 0, 100, 100});
    std::unique_ptr<DialogOverlayComponent> dialog(showAlertDialog(nullptr, -1, "Start", "Start the scan?",
                                                                   &owner, "Start", "Later", "Never",
                                                                   juce::Colour(0xff008000)));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getButton(0)->findColour(juce::TextButton::buttonColourId), juce::Colour(0xff008000));
    // Only the first button takes the given colour, and the other two keep the accent colour.
    EXPECT_EQ(dialog->getButton(1)->findColour(juce::TextButton::buttonColourId), accentColour);
    EXPECT_EQ(dialog->getButton(2)->findColour(juce::TextButton::buttonColourId), accentColour);
    // The short text would make a narrow box: it widens to hold the whole row of buttons.
    EXPECT_EQ(dialog->getBox()->getWidth(), 280);
    // 10 + 3 × 80 + 2 × 10 = 270, so the row leaves 10 pixels at each edge of the 280-wide box.
    EXPECT_EQ(dialog->getButton(0)->getX(), 10);
    EXPECT_EQ(dialog->getButton(2)->getRight(), 270);
    writeSnapshot(snapshot(*window));
}

// A message far longer than the window: the box stays inside the window with its title and its Ok button
// on screen, and the text scrolls inside it, in the plug-in editor and in the standalone window.
TEST_F(DialogsTest, LongMessageScrollsInsideABoxThatStaysInTheWindow)
{
    juce::String message;
    for (int i = 1; i <= 30; ++i)
        message << "Could not open /home/player/.vst/instrument-" << i << ".so: the file is no VST plugin.\n";

    // Each size resizes both the window and its content, and each round takes a new panel that it
    // removes at the end.
    for (auto size : {juce::Point<int>(960, 562), juce::Point<int>(960, 690)})
    {
        SCOPED_TRACE(size.toString());
        window->setSize(size.x, size.y);
        content->setSize(size.x, size.y);
        auto& owner = addPanel({0, 0, 100, 100});
        DialogPointer dialog = showMessageDialog("Error", message, &owner);
        ASSERT_NE(dialog, nullptr);
        auto* text = dialog->getContent();
        ASSERT_GT(text->getHeight(), size.y) << "the text alone is taller than the window";

        const auto inWindow = [&](juce::Component& c)
        {
            // Maps the component's bounds from its parent's space into the content's, whichever
            // level of the dialog it sits on.
            return content->getLocalArea(c.getParentComponent(), c.getBounds());
        };
        const auto room = content->getLocalBounds();
        EXPECT_TRUE(room.contains(inWindow(*dialog->getBox()))) << inWindow(*dialog->getBox()).toString();
        EXPECT_TRUE(room.contains(inWindow(*dialog->getHeader())));
        auto* ok = dialog->getButton(0);
        EXPECT_TRUE(room.contains(inWindow(*ok))) << inWindow(*ok).toString();
        EXPECT_GE(ok->getY(), dialog->getContentView()->getBottom()) << "the Ok button lies below the text";

        writeSnapshot(snapshot(*window), "." + juce::String(size.y));
        writeSnapshot(snapshot(*window, 2.0f), "." + juce::String(size.y) + "@2x");

        // The whole text can be read: its full width beside the scroll bar, and its last line reachable.
        auto* view = dialog->getContentView();
        EXPECT_TRUE(view->getVerticalScrollBar().isVisible());
        EXPECT_FALSE(view->getHorizontalScrollBar().isVisible());
        EXPECT_GE(view->getMaximumVisibleWidth(), text->getWidth());
        // Asks for a position past the end. The viewport stops there, so the last visible row is
        // the text's last.
        view->setViewPosition(0, text->getHeight());
        EXPECT_EQ(view->getViewPositionY() + view->getMaximumVisibleHeight(), text->getHeight());
        writeSnapshot(snapshot(*window), "." + juce::String(size.y) + ".end");

        // A window that shrinks under the open dialog keeps it inside.
        content->setSize(size.x, 400);
        EXPECT_TRUE(content->getLocalBounds().contains(inWindow(*ok))) << inWindow(*ok).toString();
        // The dialog fills the content's new height.
        EXPECT_EQ(dialog->getHeight(), 400);

        click(dialog.getComponent(), 0);
        EXPECT_EQ(dialog, nullptr) << "Ok closes it";
        content->removeChildComponent(&owner);
    }
}

// A progress text that grows past the window scrolls the same way.
TEST_F(DialogsTest, AlertWindowThatGrowsPastTheWindowKeepsItsButtonOnScreen)
{
    content->setSize(960, 562);
    auto& owner = addPanel({0, 0, 100, 100});
    auto window = createAlertWindow(nullptr, -1, "Scanning", "Scanning", &owner, "Cancel");
    auto* dialog = dynamic_cast<DialogOverlayComponent*>(window->getComponent());
    ASSERT_NE(dialog, nullptr);
    juce::String progress;
    for (int i = 1; i <= 40; ++i)
        progress << "Checked /usr/lib/vst/effect-" << i << ".so\n";
    window->setMessage(progress);
    ASSERT_GT(dialog->getContent()->getHeight(), 562);
    // The button's bounds are in the box's coordinates and are mapped into the content's before
    // the check.
    const auto button = content->getLocalArea(dialog->getBox(), dialog->getButton(0)->getBounds());
    EXPECT_TRUE(content->getLocalBounds().contains(button)) << button.toString();
    EXPECT_TRUE(content->getLocalBounds().contains(dialog->getBox()->getBounds()));
}

// A script's error names the symbol it stumbled on in quotes after a word: "near '='". However the lines
// fall, the symbol stays on the line of that word.
TEST_F(DialogsTest, AQuotedSymbolStaysOnTheLineOfTheWordBeforeIt)
{
    auto& owner = addPanel({0, 0, 100, 100});
    int wrapped = 0;
    // Each length moves the line breaks to a different place in the message, so between them the
    // lengths put the symbol near a break in many ways.
    for (int length = 1; length <= 60; ++length)
    {
        const auto message = "Notewright \"" + juce::String::repeatedString("x", length) +
                             "\" failed: line 3: unexpected symbol near '='";
        SCOPED_TRACE(message.toStdString());
        AlertComponent alert(message);
        EXPECT_EQ(alert.getMessage(), message);
        const auto& layout = alert.getLayout();
        // Counted so the test fails if no message wraps at all, which would make the line checks
        // prove nothing.
        wrapped += layout.getNumLines() > 1;
        for (int i = 0; i < layout.getNumLines(); ++i)
        {
            const auto line = message.substring(layout.getLine(i).stringRange.getStart(),
                                                layout.getLine(i).stringRange.getEnd());
            // The text of line i is taken from the layout's character range in the message.
            EXPECT_FALSE(line.trim().startsWith("'='")) << "line " << i << ": " << line;
        }
        if (length == 13) // a length whose symbol the plain word wrap puts on a line of its own
        {
            std::unique_ptr<DialogOverlayComponent> dialog(showMessageDialog("Error", message, &owner));
            ASSERT_NE(dialog, nullptr);
            writeSnapshot(snapshot(*window));
            writeSnapshot(snapshot(*window, 2.0f), "@2x");
        }
    }
    EXPECT_GT(wrapped, 0) << "some of the messages take two lines";
}

// The refusal of a project's name says which character is refused and why, as the project section shows it.
TEST_F(DialogsTest, SnapshotOfARefusedProjectName)
{
    auto& owner = addPanel({0, 0, 100, 100});
    // The slash makes the name one that UserFileName refuses, so the message includes the reason
    // it gives.
    const juce::String name("Stage/Rig");
    std::unique_ptr<DialogOverlayComponent> dialog(showMessageDialog(
        "Error", "A project cannot be named " + name.quoted() + ": " + UserFileName::whyRefused(name) + ".",
        &owner));
    ASSERT_NE(dialog, nullptr);
    writeSnapshot(snapshot(*window));
    writeSnapshot(snapshot(*window, 2.0f), "@2x");
}
