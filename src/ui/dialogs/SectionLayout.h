#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The arithmetic behind every setting section: from a width and a top edge, a label column of 45 %, a
// value column beside it, halves and thirds of these, and a cursor per column that hands out rows from
// top to bottom. Made on the stack in a panel's resized(); panels read the fields directly.
struct SectionLayout
{
    struct Column
    {
        int x = 0, y = 0, width = 0, gap = 0, lastY = 0;

        /** Places a row (the component may be null) at (x, y, width, height) after first aligning this
            column's cursor with the top of the last row of alignWith, when given. */
        void place(juce::Component* component, int x, int width, int height,
                   const Column* alignWith = nullptr);
    };

    SectionLayout(int width, int top);

    /** Recomputes the derived widths and all columns from width, margin and spacing. */
    void reset(int top);

    int width = 0;
    int margin = 4;
    int spacing = 5;
    int rowHeight = 22;
    int headerHeight = 22;
    int innerWidth = 0;
    int halfWidth = 0;
    int labelWidth = 0;
    int halfColumnWidth = 0;
    int thirdColumnWidth = 0;

    Column fullRow, innerRow, labelColumn, leftHalf1, leftHalf2, valueColumn, valueHalf1, valueHalf2,
        valueThird1, valueThird2, valueThird3;
};

/** Sets the component's height to 10 + the lowest bottom edge of its children (10 without children). */
void fitHeightToChildren(juce::Component& component);
