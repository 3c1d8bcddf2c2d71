/*
 * Asks the object for groups from 0 until one is missing or maximumGroups is reached. Each group
 * becomes a single-row section, and sections flow right with 10-pixel gaps.
 */
#include "ui/params/VSTEditorViewport.h"

VSTEditorViewport::VSTEditorViewport(ResourceArchive* archive, Parameterized::Ptr object, int maximumWidth)
    : TNComponent(archive), parameterized(std::move(object))
{
    int cursorX = 0, cursorY = 0, totalWidth = 0;
    ParameterSection* previous = nullptr;
    std::vector<int> indices;
    for (int group = 0; group < maximumGroups; ++group)
    {
        indices.clear();
        if (!parameterized->getParameterIndicesInGroup(group, indices))
            break;

        auto section = std::make_unique<ParameterSection>(resources, parameterized);
        addAndMakeVisible(section.get());
        for (int index : indices)
            section->addParameter(index);
        section->layoutWidgets((int)indices.size());

        section->setTopLeftPosition(cursorX, cursorY);
        cursorX = section->getRight() + 10;
        // A section whose right edge plus 10 passes maximumWidth moves to x 0, 10 below the
        // previous section's bottom; the first section never moves. For example, with width 500
        // and 300-wide sections, the second lands at 310, gives 620 and wraps.
        if (cursorX > maximumWidth && previous != nullptr)
        {
            cursorY = previous->getBottom() + 10;
            section->setTopLeftPosition(0, cursorY);
            cursorX = section->getWidth() + 10;
        }
        totalWidth = juce::jmax(totalWidth, cursorX);
        previous = section.get();
        sections.push_back(std::move(section));
    }
    // With no groups the size is left as it was.
    if (previous != nullptr)
        setSize(totalWidth, previous->getBottom() + 10);
}

VSTEditorViewport::~VSTEditorViewport()
{
    while (!sections.empty())
        sections.pop_back();
}

void VSTEditorViewport::refreshAll()
{
    for (auto& section : sections)
        section->refreshAll();
}
