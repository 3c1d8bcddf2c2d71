/*
 * Checks the column geometry a section layout derives from a width and a top, and how placing rows
 * moves each column's cursor. It also checks how a panel's height is fitted to its children, and
 * the message overlay's size, text band and hide timer. The layout cases are worked numbers. With
 * the default margin of 4, innerWidth = width - 2 x 4, and the value column runs from the label's
 * right edge to innerWidth.
 */
#include "ui/dialogs/SectionLayout.h"
#include "ui/dialogs/MessageOverlay.h"

#include "support/GuiTestSupport.h"

TEST(SectionLayoutTest, ColumnsFollowFromWidthAndTop)
{
    struct Case
    {
        int width, top;
        int innerWidth, labelWidth, halfColumnWidth, thirdColumnWidth;
        int valueX, valueWidth, valueHalf2X, valueThird3X, leftHalf2X;
    };
    // At width 300 the label is 0.45 x 292 = 131.4, rounded to 131. The value column starts at 4 +
    // 131 = 135 and is 292 - 135 = 157 wide. The half column is (157 - 4) / 2 = 76 and the third
    // column (157 - 8) / 3 = 49. valueHalf2 starts at 135 + 76 + 4 = 215, valueThird3 at 135 + 2 x
    // (49 + 4) = 241, and leftHalf2 at 4 + 76 + 4 = 84.
    const Case cases[] = {
        {300, 10, 292, 131, 76, 49, 135, 157, 215, 241, 84},
        // 0.45 x 392 = 176.4 rounds down.
        {400, 0, 392, 176, 104, 68, 180, 212, 288, 324, 112},
        // 0.45 x 142 = 63.9 rounds up.
        {150, 27, 142, 64, 35, 22, 68, 74, 107, 120, 43},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.width) + " at " + juce::String(c.top));
        SectionLayout layout(c.width, c.top);
        EXPECT_EQ(layout.innerWidth, c.innerWidth);
        EXPECT_EQ(layout.halfWidth, c.innerWidth / 2);
        EXPECT_EQ(layout.labelWidth, c.labelWidth);
        EXPECT_EQ(layout.halfColumnWidth, c.halfColumnWidth);
        EXPECT_EQ(layout.thirdColumnWidth, c.thirdColumnWidth);
        EXPECT_EQ(layout.valueColumn.x, c.valueX);
        EXPECT_EQ(layout.valueColumn.width, c.valueWidth);
        EXPECT_EQ(layout.valueColumn.x + layout.valueColumn.width, c.innerWidth)
            << "ends 2 margins from the edge";
        EXPECT_EQ(layout.valueHalf2.x, c.valueHalf2X);
        EXPECT_EQ(layout.valueThird3.x, c.valueThird3X);
        EXPECT_LE(layout.valueThird3.x + layout.valueThird3.width, c.innerWidth);
        EXPECT_LE(layout.valueHalf2.x + layout.valueHalf2.width, c.innerWidth);
        EXPECT_EQ(layout.leftHalf2.x, c.leftHalf2X);
        for (const auto* column :
             {&layout.fullRow, &layout.innerRow, &layout.labelColumn, &layout.leftHalf1, &layout.leftHalf2,
              &layout.valueColumn, &layout.valueHalf1, &layout.valueHalf2, &layout.valueThird1,
              &layout.valueThird2, &layout.valueThird3})
        {
            // Every column starts at the top, and lastY stays 0 until a row is placed in it.
            EXPECT_EQ(column->y, c.top);
            EXPECT_EQ(column->lastY, 0);
        }
    }
}

TEST(SectionLayoutTest, RowsMoveTheCursorByHeightAndGap)
{
    SectionLayout layout(300, 10);
    juce::Component label, value;
    layout.labelColumn.place(&label, layout.labelColumn.x, layout.labelColumn.width, layout.rowHeight);
    // The cursor moves by the row height plus a spacing of 5 (10 + 22 + 5 = 37), while lastY keeps
    // the top of the row just placed.
    EXPECT_EQ(layout.labelColumn.y, 37);
    EXPECT_EQ(layout.labelColumn.lastY, 10);
    EXPECT_EQ(label.getBounds(), juce::Rectangle<int>(4, 10, 131, 22));

    layout.labelColumn.place(nullptr, 0, 0, layout.rowHeight); // an empty row
    // Passing the label column makes this row start at that column's lastY, 37, instead of the
    // value column's own y of 10. The value cursor then moves to 37 + 22 + 5 = 64.
    layout.valueColumn.place(&value, layout.valueColumn.x, layout.valueColumn.width, 22, &layout.labelColumn);
    EXPECT_EQ(value.getY(), 37) << "aligned with the label column's last row";
    EXPECT_EQ(layout.valueColumn.y, 64);

    layout.fullRow.place(nullptr, 0, 300, 22);
    EXPECT_EQ(layout.fullRow.y, 10 + 22 + 4) << "full rows leave the margin below, not the spacing";

    layout.margin = 10;
    // reset recomputes the widths from the current margin (300 - 2 x 10 = 280) and moves the
    // cursors to the new top, here 0.
    layout.reset(0);
    EXPECT_EQ(layout.innerWidth, 280) << "reset uses a changed margin";
    EXPECT_EQ(layout.labelColumn.y, 0);
}

TEST(SectionLayoutTest, FitHeightToChildren)
{
    juce::Component panel, a, b;
    panel.setBounds(5, 6, 300, 20);
    // The height becomes the lowest child bottom, taken as at least 0, plus 10. With no children
    // that is 10, whatever the height was before.
    fitHeightToChildren(panel);
    EXPECT_EQ(panel.getBounds(), juce::Rectangle<int>(5, 6, 300, 10)) << "no children";
    a.setBounds(0, 200, 10, 37);
    b.setBounds(0, -50, 10, 20);
    // addChildComponent leaves the children hidden, yet they still count. Their bottoms, 237 and
    // -30, give 237 + 10 = 247.
    panel.addChildComponent(a);
    panel.addChildComponent(b);
    fitHeightToChildren(panel);
    EXPECT_EQ(panel.getBounds(), juce::Rectangle<int>(5, 6, 300, 247));
    a.setTopLeftPosition(0, -100);
    fitHeightToChildren(panel);
    EXPECT_EQ(panel.getHeight(), 10) << "all bottoms negative";
}

class MessageOverlayTest : public GuiTest
{
};

TEST_F(MessageOverlayTest, CoversItsParentAndHidesHalfASecondAfterTheLastMessage)
{
    juce::Component page;
    page.setSize(600, 400);
    MessageOverlay overlay;
    page.addChildComponent(overlay);
    // The overlay fills its parent as soon as it is added, without a setBounds of its own.
    EXPECT_EQ(overlay.getBounds(), page.getLocalBounds());
    // The band is 50 high and centred vertically: (400 - 50) / 2 = 175.
    EXPECT_EQ(overlay.getTextBand(), juce::Rectangle<int>(0, 175, 600, 50));

    overlay.showMessage("Project loaded");
    EXPECT_TRUE(overlay.isVisible());
    pumpFor(300);
    overlay.showMessage("Project saved");
    const auto second = juce::Time::getMillisecondCounter();
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.getMessageText(), "Project saved");
    ASSERT_TRUE(pumpUntil([&] { return !overlay.isVisible(); }, 5000));
    // The hide time counts from the last message, and 490 instead of 500 allows for timer
    // granularity.
    EXPECT_GE(juce::Time::getMillisecondCounter() - second, 490u) << "the second message restarted the time";

    auto image = snapshot(page);
    overlay.showMessage("Preset saved");
    image = snapshot(page);
    writeSnapshot(image);
    // Samples a corner pixel outside the text band, so only the overlay's fill is measured.
    EXPECT_TRUE(closeColours(probe(image, 5, 5), juce::Colour(0xff141414), 4)) << "black at 0.9 over grey";
}
