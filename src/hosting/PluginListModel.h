#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

// The plug-in browser's table over some of its lists: a "Show" toggle, the name and the format of
// every plug-in; plug-ins that share a name are told apart (PluginTwins). The set of hidden plug-ins is keyed
// by plug-in file (the description's fileOrIdentifier), so all plug-ins of one file are shown or hidden
// together.
//
// Threading: message thread only.
class PluginListModel : public juce::TableListBoxModel, public juce::Button::Listener
{
public:
    enum Column
    {
        showColumn = 1,
        nameColumn = 2,
        formatColumn = 3
    };

    explicit PluginListModel(std::set<juce::String>& hiddenPlugins);
    ~PluginListModel() override;

    void addKnownList(juce::KnownPluginList& list);

    /** The description of a row; false past the last row. */
    bool getDescription(int row, juce::PluginDescription& description) const;
    /** The name column's text of a row: the name, and what tells it from its namesakes after a comma;
        empty past the last row. */
    juce::String getNameText(int row) const;
    /** The name column's text of a row as a cell of this width shows it: shortened where it does not fit,
        ending in "..." a gap before the next column, what tells it from its namesakes kept whole where
        that reads apart from the other rows, else what does. */
    juce::String getShownNameText(int row, int width) const;
    /** The font of the cells' text. */
    static juce::Font cellFont();
    /** The "Show" toggle of the plug-in, or null when the table shows none for it now. */
    juce::ToggleButton* getToggle(const juce::PluginDescription& description) const;

    int getNumRows() override;
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics& g, int row, int column, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell(int row, int column, bool selected,
                                             juce::Component* existing) override;
    void cellDoubleClicked(int row, int column, const juce::MouseEvent& event) override;
    void buttonClicked(juce::Button* button) override;

    /** The room kept clear between a name and the next column. */
    static constexpr int columnGap = 8;

private:
    class ShowToggle;
    /** The name column's texts of all rows, and for each the length of its end that tells it from its
        namesakes (0 for none). */
    std::pair<juce::StringArray, std::vector<int>> nameTexts() const;
    void forget(ShowToggle* toggle);

    std::vector<juce::KnownPluginList*> lists;
    std::set<juce::String>& hidden;
    std::map<juce::Button*, juce::PluginDescription> descriptionOfToggle;
    std::map<juce::String, ShowToggle*> toggleOfDescription;
};
