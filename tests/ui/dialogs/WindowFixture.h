#pragma once

#include "ui/toolkit/TNListeners.h"
#include "ui/toolkit/ToolkitFixture.h"

// A stand-in for a program window without a display: a top-level component whose first child is the
// main content component, as in the standalone window and the plug-in editor.
class WindowTest : public ToolkitTest
{
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        window = std::make_unique<juce::Component>("window");
        content = std::make_unique<juce::Component>("content");
        window->setSize(960, 690);
        content->setBounds(0, 0, 960, 690);
        window->addAndMakeVisible(content.get());
    }

    void TearDown() override
    {
        content.reset();
        window.reset();
        ToolkitTest::TearDown();
    }

    // A panel in the content, as a page would be.
    juce::Component& addPanel(juce::Rectangle<int> bounds)
    {
        auto* panel = panels.add(new juce::Component());
        panel->setBounds(bounds);
        content->addAndMakeVisible(panel);
        return *panel;
    }

    std::unique_ptr<juce::Component> window, content;
    juce::OwnedArray<juce::Component> panels;
};

// Records every call of a dialog's listener and answers as told.
struct RecordingDialogListener : DialogListener
{
    struct Call
    {
        int dialogId, buttonIndex;
        bool operator==(const Call& other) const
        {
            return dialogId == other.dialogId && buttonIndex == other.buttonIndex;
        }
    };

    bool dialogButtonClicked(int dialogId, int buttonIndex, bool& close) override
    {
        calls.push_back({dialogId, buttonIndex});
        if (keepOpen && buttonIndex >= 0)
            close = false;
        if (onCall)
            onCall(buttonIndex);
        return answer;
    }

    std::vector<Call> calls;
    bool answer = true;
    bool keepOpen = false;
    std::function<void(int)> onCall;
};

inline std::ostream& operator<<(std::ostream& out, const RecordingDialogListener::Call& call)
{
    return out << "(" << call.dialogId << ", " << call.buttonIndex << ")";
}
