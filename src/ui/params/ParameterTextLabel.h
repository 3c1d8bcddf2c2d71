#pragma once

#include "ui/params/ParameterWidget.h"

// A text parameter: the object's text, read again at every paint.
class ParameterTextLabel : public ParameterWidget, public juce::TextEditor::Listener
{
public:
    ParameterTextLabel(int index, ResourceArchive* resources, Parameterized::Ptr object);

    void paint(juce::Graphics& g) override;
};
