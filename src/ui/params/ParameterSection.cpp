/*
 * Holds one group's parameter widgets in creation order, making each from its parameter's kind,
 * and lays them out in rows whose extent becomes the section's size.
 */
#include "ui/params/ParameterSection.h"

#include "ui/params/ParameterFileBrowser.h"
#include "ui/params/ParameterSlider.h"
#include "ui/params/ParameterTextLabel.h"

ParameterSection::ParameterSection(ResourceArchive* archive, Parameterized::Ptr object)
    : TNComponent(archive), parameterized(std::move(object))
{
}

ParameterSection::~ParameterSection()
{
    while (!widgets.empty())
        widgets.pop_back();
}

ParameterWidget* ParameterSection::addParameter(int index)
{
    std::unique_ptr<ParameterWidget> widget;
    // Text and file kinds get their own widgets; every other kind gets a knob.
    switch (parameterized->getParameterKind(index))
    {
    case Parameterized::textParameter:
        widget = std::make_unique<ParameterTextLabel>(index, resources, parameterized);
        break;
    case Parameterized::fileParameter:
        widget = std::make_unique<ParameterFileBrowser>(index, resources, parameterized);
        break;
    default:
        widget = std::make_unique<ParameterSlider>(index, resources, parameterized);
        break;
    }
    addAndMakeVisible(widget.get());
    widgets.push_back(std::move(widget));
    return widgets.back().get();
}

// The first widget sits at (0, 6). Each index that is a multiple of columns starts a row 6 below
// the previous widget's bottom, and any other widget goes right of the previous one. Columns of 0
// or less keep one row. For example, with 2 columns and three 100 by 82 knobs, the positions are
// (0, 6), (100, 6) and (0, 94), and the size is 200 by 182.
void ParameterSection::layoutWidgets(int columns)
{
    if (widgets.empty())
        return;
    int right = 0, bottom = 0;
    for (size_t i = 0; i < widgets.size(); ++i)
    {
        auto& widget = *widgets[i];
        if (i == 0)
            widget.setTopLeftPosition(0, 6);
        else if (columns > 0 && (int)i % columns == 0)
            widget.setTopLeftPosition(0, widgets[i - 1]->getBottom() + 6);
        else
            widget.setTopLeftPosition(widgets[i - 1]->getRight(), widgets[i - 1]->getY());
        right = juce::jmax(right, widget.getRight());
        bottom = juce::jmax(bottom, widget.getBottom());
    }
    setSize(right, bottom + 6);
}

void ParameterSection::refreshAll()
{
    for (auto& widget : widgets)
        widget->refreshFromParameter();
}

void ParameterSection::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(0xffececec));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 6.0f);
}
