/*
 * Lists the system's MIDI inputs once, at construction, leaving out those named like the product,
 * and serves as its own list model. Each row draws a tick box that ends at tickEnd, showing
 * whether the device manager has that input enabled, with the input's name after it. A click on
 * the tick, a double click or the return key asks the device manager to switch the input, under
 * the process's MIDI lock. With no inputs, the empty text is painted over the bare list.
 */
#include "standalone/MidiInputSelectorComponentListBox.h"

#include "app/midiout/MidiOutputDeviceProvider.h"
#include "core/ProductInfo.h"
#include "ui/toolkit/TNFonts.h"

MidiInputSelectorComponentListBox::MidiInputSelectorComponentListBox(juce::AudioDeviceManager& manager,
                                                                     const juce::String& textWhenEmpty)
    : juce::ListBox({}, nullptr), deviceManager(manager), emptyText(textWhenEmpty),
      items(listedInputs(availableInputs(), getProductName()))
{
    // The list is its own model; the destructor clears it so the ListBox base stops calling into
    // this object as it is taken apart.
    setModel(this);
    setRowHeight(20);
    setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    setColour(juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    setOutlineThickness(0);
}

MidiInputSelectorComponentListBox::~MidiInputSelectorComponentListBox()
{
    setModel(nullptr);
}

juce::Array<juce::MidiDeviceInfo> MidiInputSelectorComponentListBox::availableInputs()
{
    const juce::ScopedLock sl(midiSystemLock());
    return juce::MidiInput::getAvailableDevices();
}

juce::Array<juce::MidiDeviceInfo>
MidiInputSelectorComponentListBox::listedInputs(const juce::Array<juce::MidiDeviceInfo>& available,
                                                const juce::String& productName)
{
    juce::Array<juce::MidiDeviceInfo> listed;
    for (const auto& info : available)
        if (!info.name.equalsIgnoreCase(productName))
            listed.add(info);
    return listed;
}

void MidiInputSelectorComponentListBox::flipEnablement(int row)
{
    // A row of -1 (no selection) or one past the list does nothing.
    if (row < 0 || row >= items.size())
        return;
    const auto& identifier = items.getReference(row).identifier;
    const juce::ScopedLock sl(midiSystemLock()); // enabling opens the input
    // Reads the current state and sets its opposite; the repaint redraws the tick.
    deviceManager.setMidiInputDeviceEnabled(identifier, !deviceManager.isMidiInputDeviceEnabled(identifier));
    repaint();
}

void MidiInputSelectorComponentListBox::paint(juce::Graphics& g)
{
    juce::ListBox::paint(g);
    if (items.isEmpty())
    {
        g.setColour(juce::Colour(0xff808080));
        g.setFont(13.0f);
        // Drawn centred in the upper half of the list.
        g.drawText(emptyText, 0, 0, getWidth(), getHeight() / 2, juce::Justification::centred, true);
    }
}

void MidiInputSelectorComponentListBox::paintListBoxItem(int row, juce::Graphics& g, int width, int height,
                                                         bool selected)
{
    if (row < 0 || row >= items.size())
        return;

    if (selected)
        g.fillAll(findColour(juce::TextEditor::highlightColourId).withMultipliedAlpha(0.3f));

    const bool enabled = deviceManager.isMidiInputDeviceEnabled(items.getReference(row).identifier);
    // The box is three quarters of the row height, with its right edge at tickEnd and centred
    // vertically: a 20-pixel row gives a 15-pixel box at x 5, y 2.5.
    const float box = (float)height * 0.75f;
    getLookAndFeel().drawTickBox(g, *this, (float)tickEnd - box, ((float)height - box) * 0.5f, box, box,
                                 enabled, true, true, false);

    g.setFont(sergoeFont((float)height * 0.6f));
    g.setColour(textColour.withMultipliedAlpha(enabled ? 1.0f : 0.6f));
    g.drawText(items.getReference(row).name, tickEnd, 0, width - tickEnd - 2, height,
               juce::Justification::centredLeft, true);
}

void MidiInputSelectorComponentListBox::listBoxItemClicked(int row, const juce::MouseEvent& e)
{
    selectRow(row);
    // Only a click left of tickEnd switches the input; elsewhere the row is just selected.
    if (e.x < tickEnd)
        flipEnablement(row);
}
