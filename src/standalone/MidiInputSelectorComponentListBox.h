#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The system's MIDI inputs as they were when the list was made, each with a tick for whether the
// device manager has it enabled; the program's own port is left out. A click on the tick, a double
// click or the return key switches the input.
//
// Threading: message thread only.
class MidiInputSelectorComponentListBox : public juce::ListBox, private juce::ListBoxModel
{
public:
    static constexpr int tickEnd = 20;

    MidiInputSelectorComponentListBox(juce::AudioDeviceManager& manager, const juce::String& emptyText);
    ~MidiInputSelectorComponentListBox() override;

    void setTextColour(juce::Colour colour) { textColour = colour; }
    const juce::Array<juce::MidiDeviceInfo>& getItems() const { return items; }
    void flipEnablement(int row);

    /** The system's MIDI inputs, listed under the lock that every MIDI listing of the process holds. */
    static juce::Array<juce::MidiDeviceInfo> availableInputs();

    /** The inputs the list offers: every one but those named like the product, in any letter case. */
    static juce::Array<juce::MidiDeviceInfo> listedInputs(const juce::Array<juce::MidiDeviceInfo>& available,
                                                          const juce::String& productName);

    void paint(juce::Graphics& g) override;

private:
    int getNumRows() override { return items.size(); }
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked(int row, const juce::MouseEvent& e) override;
    void listBoxItemDoubleClicked(int row, const juce::MouseEvent&) override { flipEnablement(row); }
    void returnKeyPressed(int row) override { flipEnablement(row); }

    juce::AudioDeviceManager& deviceManager;
    juce::String emptyText;
    juce::Array<juce::MidiDeviceInfo> items;
    juce::Colour textColour{0xff555555};
};
