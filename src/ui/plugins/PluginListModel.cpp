/*
 * Builds one table from several `KnownPluginList`s, concatenated in the order they were added. Row
 * texts are cached in `kept`, which a list's change message resets, and `rows()` rebuilds the
 * cache on its next call. Shortened names are cached per row for one column width. The Show
 * column's toggles are tracked both by toggle and by plug-in identifier, so clicks and
 * double-clicks can update the hidden set, which is keyed by `fileOrIdentifier`. A toggle removes
 * itself from both maps when the table deletes it.
 */
#include "ui/plugins/PluginListModel.h"

#include "hosting/PluginTwins.h"

// A toggle that leaves the model's maps when the table deletes it.
class PluginListModel::ShowToggle : public juce::ToggleButton
{
public:
    explicit ShowToggle(PluginListModel& m) : model(m) {}
    ~ShowToggle() override { model.forget(this); }
    // Lets `refreshComponentForCell` tell its own toggles apart from those of another model.
    bool belongsTo(const PluginListModel* owner) const { return &model == owner; }

private:
    PluginListModel& model;
};

PluginListModel::PluginListModel(std::set<juce::String>& hiddenPlugins) : hidden(hiddenPlugins) {}

PluginListModel::~PluginListModel()
{
    // Toggles that outlive the model (the table deletes them) must not call back into it.
    jassert(descriptionOfToggle.empty());
    // Stops the lists from calling back into a model that is going away.
    for (auto* list : lists)
        list->removeChangeListener(this);
}

void PluginListModel::addKnownList(juce::KnownPluginList& list)
{
    lists.push_back(&list);
    list.addChangeListener(this);
    // A new list changes every row index after it, so the next `rows()` call rebuilds everything.
    kept.reset();
}

void PluginListModel::changeListenerCallback(juce::ChangeBroadcaster*)
{
    kept.reset();
}

bool PluginListModel::getDescription(int row, juce::PluginDescription& description) const
{
    const auto& descriptions = rows().descriptions;
    // `isPositiveAndBelow` rejects negative rows as well as rows past the end.
    if (!juce::isPositiveAndBelow(row, descriptions.size()))
        return false;
    description = descriptions.getReference(row);
    return true;
}

juce::ToggleButton* PluginListModel::getToggle(const juce::PluginDescription& description) const
{
    // The lookup uses the identifier string rather than the object, so a fresh description of the
    // same plug-in still finds its toggle.
    const auto it = toggleOfDescription.find(description.createIdentifierString());
    return it != toggleOfDescription.end() ? it->second : nullptr;
}

int PluginListModel::getNumRows()
{
    return rows().descriptions.size();
}

void PluginListModel::paintRowBackground(juce::Graphics& g, int, int, int, bool selected)
{
    g.fillAll(selected ? juce::Colour(0xff808080) : juce::Colour(0x00ffffff));
}

void PluginListModel::paintCell(juce::Graphics& g, int row, int column, int width, int, bool selected)
{
    // The Show cell is drawn by its toggle component, so nothing is painted here.
    if (column == showColumn)
        return;
    juce::String text;
    if (column == nameColumn)
        text = getShownNameText(row, width);
    else if (juce::PluginDescription description; getDescription(row, description))
        text = description.pluginFormatName;
    g.setFont(cellFont());
    g.setColour(selected ? juce::Colours::white : juce::Colour(0xff555555));
    g.drawSingleLineText(text, 0, 14);
}

juce::String PluginListModel::getNameText(int row) const
{
    return rows().texts[row];
}

juce::Font PluginListModel::cellFont()
{
    return juce::Font("sergoe", "Regular", 18.0f);
}

juce::String PluginListModel::getShownNameText(int row, int width) const
{
    const auto& all = rows();
    if (!juce::isPositiveAndBelow(row, all.texts.size()))
        return {};
    // `rows()` has just made sure `kept` exists.
    auto& shown = kept->shown;
    // A new width drops every cached shortening. For example, going from 200 to 180 marks all rows
    // unknown again, and each row is recomputed when next painted.
    if (width != all.width)
    {
        kept->width = width;
        shown.assign((size_t)all.texts.size(), std::nullopt);
    }
    auto& text = shown[(size_t)row];
    if (!text)
    {
        // A cut name ends in "..." clear of the next column, and reads apart from the other rows.
        text = all.beside.fit(all.texts[row], all.keptLengths[(size_t)row], cellFont(),
                              (float)(width - columnGap));
        ++work.shortenings;
    }
    return *text;
}

const PluginListModel::Rows& PluginListModel::rows() const
{
    // A change not yet told (the lists tell it asynchronously) is heard now.
    for (auto* list : lists)
        list->dispatchPendingMessages();
    if (kept != nullptr)
        return *kept;
    kept = std::make_unique<Rows>();
    // One copy of the lists, as a row's namesakes may be in any of them.
    auto& all = kept->descriptions;
    for (auto* list : lists)
        all.addArray(list->getTypes());
    const auto distinctions = PluginTwins::distinctions(all);
    for (int i = 0; i < all.size(); ++i)
    {
        const auto& distinction = distinctions[i];
        // With name "Reverb" and distinction "VST3" the text is "Reverb, VST3", and its kept
        // length is 4 + 2 = 6 for the ", " and the distinction.
        kept->texts.add(distinction.isEmpty() ? all[i].name : all[i].name + ", " + distinction);
        kept->keptLengths.push_back(distinction.isEmpty() ? 0 : distinction.length() + 2);
    }
    kept->beside = NamesakeText::Beside(kept->texts);
    ++work.rowTexts;
    return *kept;
}

juce::Component* PluginListModel::refreshComponentForCell(int row, int column, bool,
                                                          juce::Component* existing)
{
    juce::PluginDescription description;
    if (column != showColumn || !getDescription(row, description))
    {
        // The table hands back ownership of `existing`, so a cell that needs no component deletes
        // it.
        delete existing;
        return nullptr;
    }
    // A toggle of another model (the table was given this one) is not reused: it reports to that one.
    auto* toggle = dynamic_cast<ShowToggle*>(existing);
    if (toggle == nullptr || !toggle->belongsTo(this))
    {
        delete existing;
        toggle = new ShowToggle(*this);
        // Clicks on the toggle reach `buttonClicked` below.
        toggle->addListener(this);
    }
    // A reused toggle may have shown another row. Its old entries are dropped before the new ones
    // are written, so no stale key points at it.
    forget(toggle);
    descriptionOfToggle[toggle] = description;
    toggleOfDescription[description.createIdentifierString()] = toggle;
    // A toggle that is on means the plug-in is shown, that is, its file is not in the hidden set.
    toggle->setToggleState(hidden.count(description.fileOrIdentifier) == 0, juce::dontSendNotification);
    return toggle;
}

void PluginListModel::cellDoubleClicked(int row, int, const juce::MouseEvent&)
{
    juce::PluginDescription description;
    if (!getDescription(row, description))
        return;
    // A double-click flips the state: `show` is true when the plug-in was hidden. The toggle is
    // then set without notification, so `buttonClicked` does not flip it back.
    const bool show = hidden.count(description.fileOrIdentifier) != 0;
    if (show)
        hidden.erase(description.fileOrIdentifier);
    else
        hidden.insert(description.fileOrIdentifier);
    if (auto* toggle = getToggle(description))
        toggle->setToggleState(show, juce::dontSendNotification);
}

void PluginListModel::buttonClicked(juce::Button* button)
{
    const auto it = descriptionOfToggle.find(button);
    if (it == descriptionOfToggle.end())
        return;
    // The toggle's new state decides the set directly, so a repeated click cannot leave the set
    // out of step with the toggle.
    if (button->getToggleState())
        hidden.erase(it->second.fileOrIdentifier);
    else
        hidden.insert(it->second.fileOrIdentifier);
}

void PluginListModel::forget(ShowToggle* toggle)
{
    const auto it = descriptionOfToggle.find(toggle);
    if (it == descriptionOfToggle.end())
        return;
    const auto key = it->second.createIdentifierString();
    // The identifier entry is erased only if it still names this toggle. Another toggle may have
    // taken that key since, at the assignment in `refreshComponentForCell`.
    if (const auto other = toggleOfDescription.find(key);
        other != toggleOfDescription.end() && other->second == toggle)
        toggleOfDescription.erase(other);
    descriptionOfToggle.erase(it);
}
