/*
 * Keeps an 800 by 400 image that frames are drawn into column by column. paint() only copies the
 * image, so a caller clears a column, draws a frame into it and then repaints to show it. Column
 * numbers wrap, negative ones included.
 */
#include "ui/editors/HarmonicGrid.h"

#include "recognition/NoteState.h"

HarmonicGrid::HarmonicGrid()
{
    setOpaque(true);
}

void HarmonicGrid::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
    g.drawImageAt(image, 0, 0);
}

void HarmonicGrid::clearColumn(int n)
{
    juce::Graphics g(image);
    g.setColour(juce::Colour(0xff000000));
    g.fillRect(columnOf(n), 0, 1, rows);
}

void HarmonicGrid::drawFrame(int n, const NoteState& frame)
{
    const int x = columnOf(n);
    for (const auto& record : frame.notes)
        for (const auto& harmonic : record.harmonics)
        {
            // Example: a 445 Hz harmonic gives row trunc(445 / 20) = 22.
            const double row = std::trunc(harmonic.frequency / hertzPerRow);
            // Negative, huge or not-a-number frequencies fall outside the picture.
            if (!(row >= 0.0 && row < rows))
                continue;
            // Amplitudes of 1/30 (about 0.033) or more are drawn at full brightness; zero is
            // black.
            const float brightness = juce::jlimit(0.0f, 1.0f, 30.0f * (float)harmonic.amplitude);
            image.setPixelAt(x, (int)row, juce::Colour(0xffffa500).withBrightness(brightness));
        }
}
