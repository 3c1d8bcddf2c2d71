/*
 * Turns a section width into column geometry. reset() derives the inner, label, half and third
 * widths from margin and spacing, and puts every column's cursor at top. Each Column::place() then
 * sets a component's bounds at its cursor and moves the cursor down by the row height plus that
 * column's gap.
 */
#include "ui/dialogs/SectionLayout.h"

void SectionLayout::Column::place(juce::Component* component, int placeX, int placeWidth, int height,
                                  const Column* alignWith)
{
    // Aligning makes rows in different columns start level: the cursor jumps to the top of
    // alignWith's last row, so this row sits beside it.
    if (alignWith != nullptr)
        y = alignWith->lastY;
    lastY = y;
    if (component != nullptr)
        component->setBounds(placeX, y, placeWidth, height);
    y += height + gap;
}

SectionLayout::SectionLayout(int layoutWidth, int top) : width(layoutWidth)
{
    reset(top);
}

void SectionLayout::reset(int top)
{
    const int m = margin, s = spacing;
    innerWidth = width - 2 * m;
    halfWidth = innerWidth / 2;
    labelWidth = juce::roundToInt(innerWidth * 0.45);
    // Example: width 400 gives innerWidth 392, labelWidth round(176.4) = 176, halfColumnWidth (392
    // - 176 - 8) / 2 = 104 and thirdColumnWidth (392 - 176 - 12) / 3 = 68.
    halfColumnWidth = (innerWidth - labelWidth - 2 * m) / 2;
    thirdColumnWidth = (innerWidth - labelWidth - 3 * m) / 3;

    const int L = labelWidth, f = halfColumnWidth, t = thirdColumnWidth;
    auto set = [top](Column& column, int x, int columnWidth, int gap)
    {
        column = Column{x, top, columnWidth, gap, 0};
    };
    set(fullRow, 0, width, m);
    set(innerRow, m, innerWidth - m, m);
    set(labelColumn, m, L, s);
    set(leftHalf1, m, f, s);
    set(leftHalf2, f + 2 * m, f, s);
    set(valueColumn, m + L, innerWidth - L - m, s);
    set(valueHalf1, L + m, f, s);
    set(valueHalf2, L + f + 2 * m, f, s);
    set(valueThird1, L + m, t, s);
    set(valueThird2, L + t + 2 * m, t, s);
    set(valueThird3, L + 2 * t + 3 * m, t, s);
}

void fitHeightToChildren(juce::Component& component)
{
    int bottom = 0;
    for (auto* child : component.getChildren())
        bottom = juce::jmax(bottom, child->getBottom());
    component.setSize(component.getWidth(), 10 + bottom);
}
