#pragma once

#include "ui/params/ParameterSection.h"

#include <memory>
#include <vector>

// The generic parameter editor: one widget per parameter of any Parameterized object, the widgets of a
// group side by side in a section, the sections flowing left to right and wrapping at a maximum width.
// Built once; an owner that needs another editor builds a new one. Not a scrolling component: put it
// into a Viewport where that is needed.
//
// Threading: message thread only.
class VSTEditorViewport : public TNComponent
{
public:
    VSTEditorViewport(ResourceArchive* resources, Parameterized::Ptr object, int maximumWidth);
    ~VSTEditorViewport() override;

    /** Reads every parameter again into its widget (text labels follow at their next paint). */
    void refreshAll();

    const std::vector<std::unique_ptr<ParameterSection>>& getSections() const { return sections; }

    // Groups are asked for from 0 upwards until the first that the object does not have. An object that
    // claims more groups than this is shown with this many: building must end.
    static constexpr int maximumGroups = 1024;

private:
    const Parameterized::Ptr parameterized;
    std::vector<std::unique_ptr<ParameterSection>> sections;
};
