#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ui/toolkit/NamesakeText.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

// The plug-in browser's table over some of its lists: a "Show" toggle, the name and the format of
// every plug-in; plug-ins that share a name are told apart (PluginTwins). The set of hidden plug-ins is keyed
// by plug-in file (the description's fileOrIdentifier), so all plug-ins of one file are shown or hidden
// together.
//
// Telling a large collection apart takes a while, and every scroll step repaints the table: the rows'
// texts are worked out once the lists change, and a row's shortening once for the name column's width; a
// paint draws what was kept. A list tells of each change it makes through the message loop, heard at the
// next look at the rows at the latest; the framework's list tells nothing where it replaces a description
// in place, so the browser fills its lists anew.
//
// Threading: message thread only. The lists outlive the model.
class PluginListModel : public juce::TableListBoxModel,
                        public juce::Button::Listener,
                        private juce::ChangeListener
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

    /** How often the rows' texts and their shortenings were worked out since the model was made. */
    struct Work
    {
        int rowTexts = 0;    // for all rows at once, at the first look after a change of the lists
        int shortenings = 0; // one row's, at the first look at a width
    };
    Work getWork() const { return work; }

private:
    class ShowToggle;
    /** What the rows show, as worked out after the last change of the lists. */
    struct Rows
    {
        juce::Array<juce::PluginDescription> descriptions;
        juce::StringArray texts;      // the name column's: the name, and what tells it from its namesakes
        std::vector<int> keptLengths; // for each text, the length of its end that tells it apart (0 for none)
        NamesakeText::Beside beside;  // the texts, for each to read apart from the others
        int width = -1;               // the width the shortenings below are for
        std::vector<std::optional<juce::String>> shown; // each row's shortening, once it was looked at
    };
    const Rows& rows() const;
    void changeListenerCallback(juce::ChangeBroadcaster*) override;
    void forget(ShowToggle* toggle);

    std::vector<juce::KnownPluginList*> lists;
    mutable std::unique_ptr<Rows> kept; // none until the first look after a change
    mutable Work work;
    std::set<juce::String>& hidden;
    std::map<juce::Button*, juce::PluginDescription> descriptionOfToggle;
    std::map<juce::String, ShowToggle*> toggleOfDescription;
};
