/*
 * Lists the open device's channel names on one side and shows each channel as active or not from
 * the manager's current set-up, read again for each row painted. Switching a channel builds a new
 * channel mask with flippedChannels, which keeps the count of active channels between the set-up's
 * minimum and maximum, and hands the mask to the manager. The list itself keeps only the names,
 * which refresh reloads.
 */
#include "standalone/ChannelSelectorListBox.h"

#include "ui/toolkit/TNFonts.h"

ChannelSelectorListBox::ChannelSelectorListBox(const AudioDeviceSetupDetails& details, Side listSide,
                                               const juce::String& textWhenEmpty)
    : juce::ListBox({}, nullptr), setup(details), side(listSide), emptyText(textWhenEmpty)
{
    // The names are read before the model is set, so the first row count already comes from them.
    refresh();
    setModel(this);
    setRowHeight(20);
    setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    setColour(juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    setOutlineThickness(0);
}

ChannelSelectorListBox::~ChannelSelectorListBox()
{
    setModel(nullptr);
}

void ChannelSelectorListBox::refresh()
{
    items.clear();
    if (auto* device = setup.manager->getCurrentAudioDevice())
        items = side == Side::input ? device->getInputChannelNames() : device->getOutputChannelNames();
    updateContent();
    repaint();
}

bool ChannelSelectorListBox::isChannelActive(int row) const
{
    const auto config = setup.manager->getAudioDeviceSetup();
    // Reads the row's bit in the set-up's channel mask; rows beyond the mask read as inactive.
    return (side == Side::input ? config.inputChannels : config.outputChannels)[row];
}

juce::BigInteger ChannelSelectorListBox::flippedChannels(juce::BigInteger active, int index, int minActive,
                                                         int maxActive)
{
    // Switching off keeps the minimum. Example with a minimum of 1: for active {2}, switching
    // channel 2 returns {2}, because one set bit is not above the minimum.
    if (active[index])
    {
        if (active.countNumberOfSetBits() > minActive)
            active.clearBit(index);
        return active;
    }

    // At the maximum, one channel gives way. Example with a maximum of 2 and active {1,3}:
    // switching 5 clears the lowest, 1, giving {3,5}; switching 0, which is below 1, clears the
    // highest, 3, giving {0,1}.
    if (active.countNumberOfSetBits() >= maxActive)
    {
        const int lowest = active.findNextSetBit(0);
        active.clearBit(index > lowest ? lowest : active.getHighestBit());
    }
    active.setBit(index);
    return active;
}

void ChannelSelectorListBox::flipEnablement(int row)
{
    if (row < 0 || row >= items.size())
        return;

    auto config = setup.manager->getAudioDeviceSetup();
    if (side == Side::input)
    {
        config.inputChannels =
            flippedChannels(config.inputChannels, row, setup.minNumInputChannels, setup.maxNumInputChannels);
        // An explicit mask replaces the device's default channels.
        config.useDefaultInputChannels = false;
    }
    else
    {
        config.outputChannels = flippedChannels(config.outputChannels, row, setup.minNumOutputChannels,
                                                setup.maxNumOutputChannels);
        config.useDefaultOutputChannels = false;
    }
    // A channel the device refuses leaves the set-up as the manager keeps it; nothing to report.
    setup.manager->setAudioDeviceSetup(config, true);
    repaint();
}

void ChannelSelectorListBox::paint(juce::Graphics& g)
{
    juce::ListBox::paint(g);
    if (items.isEmpty())
    {
        g.setColour(juce::Colour(0xff808080));
        g.setFont(13.0f);
        // The empty text is drawn centred in the top half of the list.
        g.drawText(emptyText, 0, 0, getWidth(), getHeight() / 2, juce::Justification::centred, true);
    }
}

void ChannelSelectorListBox::paintListBoxItem(int row, juce::Graphics& g, int width, int height,
                                              bool selected)
{
    if (row < 0 || row >= items.size())
        return;

    if (selected)
        g.fillAll(findColour(juce::TextEditor::highlightColourId).withMultipliedAlpha(0.3f));

    const bool active = isChannelActive(row);
    const float box = (float)height * 0.65f;
    // The tick box is 0.65 of the row height, centred vertically, and ends at tickEnd; the channel
    // name starts there.
    getLookAndFeel().drawTickBox(g, *this, (float)tickEnd - box, ((float)height - box) * 0.5f, box, box,
                                 active, true, true, false);

    g.setFont(sergoeFont((float)height * 0.6f));
    g.setColour(textColour.withMultipliedAlpha(active ? 1.0f : 0.6f));
    g.drawText(items[row], tickEnd, 0, width - tickEnd - 2, height, juce::Justification::centredLeft, true);
}

void ChannelSelectorListBox::listBoxItemClicked(int row, const juce::MouseEvent& e)
{
    selectRow(row);
    // Only a click left of tickEnd switches the channel; a click elsewhere just selects the row.
    if (e.x < tickEnd)
        flipEnablement(row);
}
