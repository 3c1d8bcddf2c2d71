#pragma once

#include "processing/Parameterized.h"
#include "ui/toolkit/TNComponent.h"

// One parameter of a Parameterized object shown in the generic parameter editor. Each widget holds its
// own counted reference, so the object lives at least as long as the widget.
//
// Threading: message thread only; the object must accept its parameter calls there.
class ParameterWidget : public TNComponent
{
public:
    ParameterWidget(ResourceArchive* resources, Parameterized::Ptr object, int parameterIndex)
        : TNComponent(resources), parameterized(std::move(object)), index(parameterIndex)
    {
    }

    /** Reads the parameter again into the widget. */
    virtual void refreshFromParameter() {}

    int getParameterIndex() const { return index; }

protected:
    /** The parameter's name with every "_" shown as a blank. */
    juce::String displayName() const { return parameterized->getParameterName(index).replace("_", " "); }

    const Parameterized::Ptr parameterized;
    const int index;
};
