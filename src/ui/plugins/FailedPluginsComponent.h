#pragma once

#include "hosting/PluginValidation.h"
#include "ui/toolkit/TNComponent.h"

#include <memory>

// The list of plug-in files that failed or crashed during a folder scan, with a line that says what
// became of the selected one, and why when the system said. Shown in a dialog; its Close button
// deletes it, which closes the dialog.
//
// Threading: message thread only.
class FailedPluginsComponent : public TNComponent, public juce::Button::Listener
{
public:
    class FailedPluginsListModel : public juce::ListBoxModel
    {
    public:
        FailedPluginsListModel(const juce::StringArray& failed, const juce::StringArray& crashed,
                               const PluginFailureReasons& reasons, juce::Label* explanation);
        int getNumRows() override { return failed.size() + crashed.size(); }
        void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;

        /** What the label says for a row. */
        juce::String explain(int row) const;

    private:
        const juce::StringArray failed, crashed;
        const PluginFailureReasons reasons;
        juce::Label* explanation;
    };

    FailedPluginsComponent(ResourceArchive* resources, const juce::StringArray& failed,
                           const juce::StringArray& crashed, const PluginFailureReasons& reasons);
    ~FailedPluginsComponent() override;

    void resized() override;
    void buttonClicked(juce::Button* button) override;

    juce::ListBox& getList() { return *list; }
    juce::Label& getExplanation() { return *explanation; }
    juce::TextButton& getCloseButton() { return *closeButton; }

private:
    std::unique_ptr<juce::Label> explanation;
    std::unique_ptr<FailedPluginsListModel> model;
    std::unique_ptr<juce::ListBox> list;
    std::unique_ptr<juce::TextButton> closeButton;
};
