/*
 * Shows a wrapped note that no audio device was found, with advice chosen by device type; paint
 * and heightFor share one layout routine, so the height a section reserves matches what is drawn.
 */
#include "standalone/NoAudioDeviceNote.h"

#include "core/ProductInfo.h"
#include "ui/toolkit/TNFonts.h"

namespace
{
constexpr float fontHeight = 15.0f;
} // namespace

NoAudioDeviceNote::NoAudioDeviceNote(const juce::String& deviceTypeName) : text(textFor(deviceTypeName))
{
    // Clicks pass through to whatever lies beneath the note.
    setInterceptsMouseClicks(false, false);
}

// Only the type named JACK gets the server advice; every other type gets the sound card text.
juce::String NoAudioDeviceNote::textFor(const juce::String& deviceTypeName)
{
    // The devices are looked for as the program starts and as a device type is chosen.
    if (deviceTypeName == "JACK")
        return "No audio device was found: no JACK server is running. Start one, then start " +
               getProductName() + " again.";
    return "No audio device was found: no sound card is available. Connect one, then start " +
           getProductName() + " again.";
}

void NoAudioDeviceNote::setTextColour(juce::Colour newColour)
{
    colour = newColour;
    repaint();
}

juce::TextLayout NoAudioDeviceNote::layoutAt(int width) const
{
    juce::AttributedString attributed(text);
    attributed.setFont(sergoeFont(fontHeight));
    attributed.setColour(colour);
    attributed.setWordWrap(juce::AttributedString::byWord);
    juce::TextLayout layout;
    // At least 1 wide, so a note not yet sized still yields a layout.
    layout.createLayout(attributed, (float)juce::jmax(1, width));
    return layout;
}

int NoAudioDeviceNote::heightFor(int width) const
{
    // Rounded up so the last line is never cut: a height of 37.2 gives 38.
    return (int)std::ceil(layoutAt(width).getHeight());
}

void NoAudioDeviceNote::paint(juce::Graphics& g)
{
    layoutAt(getWidth()).draw(g, getLocalBounds().toFloat());
}
