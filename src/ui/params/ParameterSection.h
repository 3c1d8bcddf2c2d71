#pragma once

#include "ui/params/ParameterWidget.h"

#include <memory>
#include <vector>

// The widgets of one parameter group, side by side in a rounded box.
class ParameterSection : public TNComponent
{
public:
    ParameterSection(ResourceArchive* resources, Parameterized::Ptr object);
    ~ParameterSection() override;

    /** Makes the widget the parameter's kind calls for: a text label, a file browser or a knob. */
    ParameterWidget* addParameter(int index);
    /** Rows of the given number of columns; the section takes the size of its widgets plus 6 below. */
    void layoutWidgets(int columns);
    void refreshAll();

    const std::vector<std::unique_ptr<ParameterWidget>>& getWidgets() const { return widgets; }

    void paint(juce::Graphics& g) override;

private:
    const Parameterized::Ptr parameterized;
    std::vector<std::unique_ptr<ParameterWidget>> widgets;
};
