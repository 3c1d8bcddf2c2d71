#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

struct NoteState;

// A scrolling picture of the tracked harmonics: one column per analysed frame (wrapping after 800),
// one row per 20 Hz, low frequencies at the top, brighter for louder harmonics.
//
// Threading: message thread only.
class HarmonicGrid : public juce::Component
{
public:
    static constexpr int columns = 800, rows = 400;
    static constexpr float hertzPerRow = 20.0f;

    HarmonicGrid();

    void paint(juce::Graphics& g) override;
    // Paints column n (modulo the width) black.
    void clearColumn(int n);
    // Draws the harmonics of every note record of frame into column n.
    void drawFrame(int n, const NoteState& frame);

    const juce::Image& getImage() const { return image; }

private:
    static int columnOf(int n) { return (n % columns + columns) % columns; }

    juce::Image image{juce::Image::ARGB, columns, rows, true};
};
