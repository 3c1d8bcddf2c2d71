#pragma once

#include "standalone/AudioDeviceSetupDetails.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The list of a device's input or output channels, each with a tick for whether the channel is active
// in the device manager's set-up. A click on the tick, a double click or the return key switches the
// channel, within the set-up's channel limits.
//
// Threading: message thread only.
class ChannelSelectorListBox : public juce::ListBox, private juce::ListBoxModel
{
public:
    enum class Side
    {
        input,
        output
    };

    static constexpr int tickEnd = 18;

    ChannelSelectorListBox(const AudioDeviceSetupDetails& setup, Side side, const juce::String& emptyText);
    ~ChannelSelectorListBox() override;

    /** Takes the open device's channel names again and repaints. */
    void refresh();
    void setTextColour(juce::Colour colour) { textColour = colour; }

    const juce::StringArray& getItems() const { return items; }
    bool isChannelActive(int row) const;
    /** Switches the channel of the row on or off in the manager's set-up. */
    void flipEnablement(int row);

    /** The channels left active after switching the channel at index in active, within min and max. */
    static juce::BigInteger flippedChannels(juce::BigInteger active, int index, int minActive, int maxActive);

    void paint(juce::Graphics& g) override;

private:
    int getNumRows() override { return items.size(); }
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked(int row, const juce::MouseEvent& e) override;
    void listBoxItemDoubleClicked(int row, const juce::MouseEvent&) override { flipEnablement(row); }
    void returnKeyPressed(int row) override { flipEnablement(row); }

    AudioDeviceSetupDetails setup;
    Side side;
    juce::String emptyText;
    juce::StringArray items;
    juce::Colour textColour{0xff555555};
};
