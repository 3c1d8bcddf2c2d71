/*
 * Tests the toolkit's two list widgets: the arrow-stepped selection list and the list that pairs a
 * combo box with a selection list. The fixture gives every test a panel built on the fixture's
 * archive and two Recorder listeners that append their names to one shared log, so a test reads
 * both how many notifications happened and in what order. Lists come from the panel's
 * addSelectionList and addList factories and are owned by a unique_ptr in the test. Layout choice
 * is driven by the global currentLayoutId, which LayoutScope sets and then resets. The hint test
 * drives a TooltipComponent through a fake source that names the component under the mouse.
 */
#include "support/FixtureZip.h"
#include "ui/toolkit/CurrentLayout.h"
#include "ui/toolkit/TNList.h"
#include "ui/toolkit/ToolkitFixture.h"
#include "ui/toolkit/TooltipComponent.h"

#include <functional>
#include <vector>

namespace
{
// Records every notification in order, naming who received it.
struct Recorder : TNListListener, TNSelectionListListener
{
    // Keeps a reference to the log, so the log must be built before any Recorder and must outlive
    // it.
    Recorder(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
    void listChanged(TNList*) override { log.push_back(name); }
    void selectionListChanged(TNSelectionList*) override { log.push_back(name); }
    std::vector<std::string>& log;
    std::string name;
};

// Brings in TNComponent's constructors so a test can build a bare component over an archive and
// use its list factories.
struct Panel : TNComponent
{
    using TNComponent::TNComponent;
};

// Sets the global layout id for the life of the scope and puts it back to 0 on exit, so a later
// resize in another block or test sees the default layout again.
struct LayoutScope
{
    explicit LayoutScope(int id) { currentLayoutId = id; }
    ~LayoutScope() { currentLayoutId = 0; }
};
} // namespace

class ListWidgetsTest : public ToolkitTest
{
protected:
    Panel panel{&archive};
    std::vector<std::string> log;
    // Declared after log, and members are built in declaration order, so the reference each
    // Recorder holds binds to a vector that already exists.
    Recorder first{log, "first"}, second{log, "second"};
};

TEST_F(ListWidgetsTest, SelectionListArrowsStepWithinTheItems)
{
    struct Case
    {
        int start;
        bool right;
        int expected;
        bool notified;
    };
    // Three items, indices 0 to 2. Stepping right from no selection (-1) picks 0 and notifies, but
    // stepping left from -1 leaves it at -1. Stepping never wraps: left from 0 and right from 2
    // stay put and tell no one. Steps inside the range, such as 1 to 2 or 1 to 0, notify exactly
    // once.
    const Case cases[] = {
        {-1, true, 0, true}, {-1, false, -1, false}, {0, false, 0, false},
        {2, true, 2, false}, {1, true, 2, true},     {1, false, 0, true},
    };
    for (auto& c : cases)
    {
        // A fresh list for each case, so one case's selection cannot leak into the next.
        std::unique_ptr<TNSelectionList> list(panel.addSelectionList(&first));
        for (auto [text, id] : {std::pair{"A", 10}, std::pair{"B", 20}, std::pair{"C", 30}})
            list->addItem(text, id);
        list->setSelectedItemIndex(c.start, false);
        // Clearing after the initial selection means only the notification caused by the arrow is
        // counted.
        log.clear();
        list->buttonClicked(c.right ? list->rightButton.get() : list->leftButton.get());
        EXPECT_EQ(list->getSelectedItemIndex(), c.expected) << c.start << (c.right ? " right" : " left");
        EXPECT_EQ(log.size(), c.notified ? 1u : 0u);
        // The label is compared only when an item is selected; with -1 there is no item text to
        // compare against.
        if (c.expected >= 0)
        {
            EXPECT_EQ(list->getLabelText(), list->getItemText(c.expected));
        }
    }
}

TEST_F(ListWidgetsTest, SelectionListNotifiesOnlyOnChangeNewestFirst)
{
    std::unique_ptr<TNSelectionList> list(panel.addSelectionList(&first));
    list->addListener(&second);
    // The expected log below has one "first" per change, which shows that adding a listener
    // already present leaves a single entry.
    list->addListener(&first); // already there: not added twice
    EXPECT_EQ(list->getLabelText(), "No items");
    list->addItem("A", 1);
    list->addItem("B", 2);

    list->setSelectedItemIndex(1, true);
    // The listener added last is told first.
    EXPECT_EQ(log, (std::vector<std::string>{"second", "first"}));
    list->setSelectedItemIndex(1, true);
    EXPECT_EQ(log.size(), 2u) << "the current index again tells nobody";

    // From here on the log stays at 2, so selecting by id moves the index and label without
    // notifying.
    list->setSelectedId(1);
    EXPECT_EQ(list->getSelectedItemIndex(), 0);
    EXPECT_EQ(list->getLabelText(), "A");
    list->setSelectedId(99);
    EXPECT_EQ(list->getSelectedItemIndex(), 0) << "an unknown id changes nothing";
    EXPECT_EQ(list->getLabelText(), "A");
    EXPECT_EQ(log.size(), 2u);

    // After clear the label is empty rather than the "No items" text shown by a list that was
    // never filled, and clearing notifies no one.
    list->clear();
    EXPECT_EQ(list->getLabelText(), "");
    EXPECT_EQ(list->getNumItems(), 0);
    EXPECT_EQ(list->getSelectedItemIndex(), -1);
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(ListWidgetsTest, ArrowButtonsTakeTheirWidthFromTheDrawing)
{
    // Arrows twice as high as wide: a 30-high list has 15-wide buttons and a gap of 3.
    const char* arrow = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"20\">"
                        "<rect x=\"0\" y=\"0\" width=\"10\" height=\"20\" fill=\"#FFFF00\"/></svg>";
    FixtureZip zip({{"leftarrow_normal.svg", arrow},
                    {"leftarrow_down.svg", arrow},
                    {"rightarrow_normal.svg", arrow},
                    {"rightarrow_down.svg", arrow}});
    // The archive is read from the zip of four arrow drawings and takes the fixture's two theme
    // colours.
    ResourceArchive narrow(zip.data.getData(), zip.data.getSize(), juce::Colour(primary),
                           juce::Colour(secondary));
    TNSelectionList list(&narrow);
    list.setSize(200, 30);
    EXPECT_EQ(list.leftButton->getBounds(), juce::Rectangle<int>(0, 0, 15, 30));
    // Each button is as wide as the drawing's 10:20 aspect allows at full height: 30 * 10 / 20 =
    // 15. The right button therefore starts at 200 - 15 = 185.
    EXPECT_EQ(list.rightButton->getBounds(), juce::Rectangle<int>(185, 0, 15, 30));

    auto image = snapshot(list, 1.0f, juce::Colours::white);
    // x 16 falls just past the 15-wide left button, inside the gap. x 19 lies past that gap,
    // inside the label's dark box.
    EXPECT_TRUE(closeColours(probe(image, 16, 15), juce::Colours::white, 2)) << "the gap";
    EXPECT_TRUE(closeColours(probe(image, 19, 15), juce::Colour(0xff555555), 2)) << "the label's box";
}

TEST_F(ListWidgetsTest, ListKeepsBothViewsInStepAndAlwaysNotifiesOnRequest)
{
    std::unique_ptr<TNList> list(panel.addList(&first, "tip"));
    list->addListener(&second);
    // Adding the same listener twice and adding a null listener must leave one "second" and one
    // "first" per notification in the log below.
    list->addListener(&second);
    list->addListener(nullptr);
    // Ids count up from 5, so "Low", "Mid" and "High" get 5, 6 and 7. That is why the combo box's
    // item at index 2 has id 7.
    list->addItemList({"Low", "Mid", "High"}, 5);
    EXPECT_EQ(list->comboBox->getItemId(2), 7);
    EXPECT_EQ(list->selectionList->getItemText(2), "High");
    EXPECT_EQ(list->selectionList->getTooltip(), "tip");

    list->setSelectedItemIndex(1, true);
    list->setSelectedItemIndex(1, true);
    // Unlike a bare selection list, the list notifies on every call that asks for it, even when
    // the index does not change, giving two notifications per call.
    EXPECT_EQ(log, (std::vector<std::string>{"second", "first", "second", "first"}));
    EXPECT_EQ(list->getText(), "Mid");
    EXPECT_EQ(list->selectionList->getLabelText(), "Mid");

    // Selecting by id with notification off moves both views to "High" and leaves the log at four.
    list->setSelectedId(7, false);
    EXPECT_EQ(list->getText(), "High");
    EXPECT_EQ(list->selectionList->getSelectedItemIndex(), 2);
    EXPECT_EQ(log.size(), 4u);

    // An index past the last item clears the text of both views.
    list->setSelectedItemIndex(9, false);
    EXPECT_EQ(list->getText(), "");
    EXPECT_EQ(list->selectionList->getLabelText(), "");
}

TEST_F(ListWidgetsTest, UserChoicesInEitherViewReachTheListeners)
{
    std::unique_ptr<TNList> list(panel.addList(&first, {}));
    list->addItemList({"Low", "Mid", "High"}, 1);
    list->setSelectedItemIndex(0, false);
    list->setSize(200, 30);

    // Arrow keys in the combo box: the framework tells the list asynchronously.
    list->comboBox->keyPressed(juce::KeyPress(juce::KeyPress::downKey));
    // pumpUntil runs the message loop until the predicate holds, with 2000 as its limit. The combo
    // box's change reaches the list only through that loop, which is why the test pumps and does
    // not check at once.
    ASSERT_TRUE(pumpUntil([&] { return log.size() == 1; }, 2000));
    EXPECT_EQ(list->selectionList->getSelectedItemIndex(), 1);
    EXPECT_EQ(list->selectionList->getLabelText(), "Mid");

    // The arrow button notifies synchronously, so the log size is checked right away without
    // pumping.
    list->selectionList->buttonClicked(list->selectionList->rightButton.get());
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(list->getText(), "High");
    list->selectionList->buttonClicked(list->selectionList->rightButton.get());
    EXPECT_EQ(log.size(), 2u) << "no step past the last item";
}

TEST_F(ListWidgetsTest, TouchLayoutsShowTheSelectionList)
{
    std::unique_ptr<TNList> list(panel.addList(nullptr, {}));
    list->addItemList({"Low", "Mid", "High"}, 1);
    list->setSelectedItemIndex(2, false);
    // Layouts 1 and 2 keep the combo box. Each pass uses a new height so the size really changes
    // and the list lays itself out again.
    for (int layout : {1, 2})
    {
        LayoutScope scope(layout);
        list->setSize(200, 30 + layout);
        EXPECT_TRUE(list->comboBox->isVisible());
        EXPECT_FALSE(list->selectionList->isVisible());
    }
    {
        // Layout 4 swaps to the selection list, which keeps the chosen item and fills the whole
        // list.
        LayoutScope scope(4);
        list->setSize(210, 30);
        EXPECT_FALSE(list->comboBox->isVisible());
        EXPECT_TRUE(list->selectionList->isVisible());
        EXPECT_EQ(list->selectionList->getLabelText(), "High");
        EXPECT_EQ(list->selectionList->getBounds(), list->getLocalBounds());

        // The selection list's own visibility follows the list's as the list is hidden and shown.
        list->setVisible(false);
        EXPECT_FALSE(list->selectionList->isVisible());
        list->setVisible(true);
        EXPECT_TRUE(list->selectionList->isVisible());
    }
    // The scope has ended, so the layout id is 0 again. The width returns to 200 after 210, which
    // lays the list out again and brings the combo box back.
    list->setSize(200, 30);
    EXPECT_TRUE(list->comboBox->isVisible()) << "back to the desktop layout at the next resize";
    EXPECT_FALSE(list->selectionList->isVisible());
}

// The hint line under the mouse shows a list's own hint, with the chosen item in front only while the box
// really cuts it. The framework hands the label's tooltip on to a new label whenever the box moves to
// another parent, so nothing of the shown hint may stick to the tooltip.
TEST_F(ListWidgetsTest, ListHintIsItsOwnHintWithTheItemInFrontOnlyWhileCut)
{
    struct Under : TooltipComponent::Source
    {
        juce::Component* component = nullptr;
        juce::Component* componentUnderMouse() override { return component; }
        bool isForeground(juce::Component&) override { return true; }
        bool isAnyMouseButtonDown() override { return false; }
    };
    auto source = std::make_unique<Under>();
    auto* under = source.get();
    TooltipComponent line(std::move(source));

    const juce::String hint = "Select tuning", item = "Standard  (E2 to D#6)";
    // The text shown while the box cuts the item: the whole item, a separator written as UTF-8
    // bytes, then the list's own hint.
    const juce::String cut = item + juce::String(juce::CharPointer_UTF8(" \xe2\x80\x94 ")) + hint;
    std::unique_ptr<TNList> list(panel.addList(nullptr, hint));
    // The first item is too long for a 60-wide box and "D" is short enough to fit, so the
    // selection decides whether the box cuts.
    list->addItemList({item, "D"}, 1);
    list->setSelectedItemIndex(0, false);
    Panel otherPanel{&archive};

    // The text box is made anew at every move to another parent; the hint is read from the one shown.
    auto shownHint = [&]
    {
        // Reset first, so a box with no label child leaves the component null and the check below
        // fails. The last Label child found is the one taken as shown.
        under->component = nullptr;
        for (auto* child : list->comboBox->getChildren())
            if (dynamic_cast<juce::Label*>(child) != nullptr)
                under->component = child;
        EXPECT_NE(under->component, nullptr);
        return line.findTip();
    };
    // Reads from the label that the latest shownHint call found, so it must run after shownHint in
    // each step.
    auto storedHint = [&]
    {
        return dynamic_cast<juce::Label&>(*under->component).getTooltip();
    };

    const struct
    {
        const char* step;
        std::function<void()> change;
        juce::String expected;
    } steps[] = {
        {"before layout", [] {}, hint},
        {"moved before layout", [&] { otherPanel.addAndMakeVisible(*list); }, hint},
        {"laid out too narrow", [&] { list->setSize(60, 22); }, cut},
        {"moved while cut", [&] { panel.addAndMakeVisible(*list); }, cut},
        {"moved again while cut", [&] { otherPanel.addAndMakeVisible(*list); }, cut},
        {"a short item", [&] { list->setSelectedItemIndex(1, false); }, hint},
        {"wide enough", [&] { list->setSelectedItemIndex(0, false), list->setSize(300, 22); }, hint},
        {"moved while whole", [&] { panel.addAndMakeVisible(*list); }, hint},
        {"narrow again", [&] { list->setSize(60, 22); }, cut},
    };
    // At every step the text the hint line would show depends on the cut, while the label's own
    // tooltip stays the plain hint.
    for (const auto& s : steps)
    {
        s.change();
        EXPECT_EQ(shownHint(), s.expected) << s.step;
        EXPECT_EQ(storedHint(), hint) << s.step;
    }
    EXPECT_EQ(list->comboBox->getTooltip(), hint);

    // As the hint line shows it: the whole item, then the list's own hint.
    line.setSize(400, 40);
    // Points the fake mouse at the current label. The last step left the box narrow, so the line
    // should settle on the cut text, which is then snapshotted at 1x and 2x.
    shownHint();
    ASSERT_TRUE(pumpUntil([&] { return line.getTipText() == cut; }, 2000));
    for (float scale : {1.0f, 2.0f})
        writeSnapshot(snapshot(line, scale, juce::Colours::black), "-" + juce::String((int)scale) + "x");
}
