/*
 * Covers its whole parent with a dark layer and a centred text for 500 ms after the latest
 * showMessage(). Each call replaces the text, moves the absolute hide time forward and restarts
 * the timer. The timer callback hides the overlay only once that time has passed.
 */
#include "ui/dialogs/MessageOverlay.h"

#include "ui/toolkit/LayoutIntent.h"

MessageOverlay::MessageOverlay() : messageFont("sergoe", "Regular", 14.0f)
{
    LayoutIntent::setLiesOverSiblings(*this);
}

void MessageOverlay::showMessage(const juce::String& text)
{
    messageText = text;
    hideTime = juce::Time::getMillisecondCounter() + (juce::uint32)showMilliseconds;
    startTimer(showMilliseconds);
    setVisible(true);
    if (auto* parent = getParentComponent())
        setBounds(parent->getLocalBounds());
    repaint();
}

juce::Rectangle<int> MessageOverlay::getTextBand() const
{
    // Example: a 400-pixel-high overlay gives a 50-pixel band from y 175 to 225, and paint() uses
    // a font 40 pixels high, 80 % of the band.
    const int band = getHeight() / 8;
    return {0, (getHeight() - band) / 2, getWidth(), band};
}

void MessageOverlay::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff000000).withAlpha(0.9f));
    const auto band = getTextBand();
    g.setColour(juce::Colours::white);
    g.setFont(messageFont.withHeight((float)band.getHeight() * 0.8f));
    g.drawText(messageText, band, juce::Justification::centred, false);
}

void MessageOverlay::parentHierarchyChanged()
{
    if (auto* parent = getParentComponent())
        setBounds(parent->getLocalBounds());
}

void MessageOverlay::timerCallback()
{
    // A restarted framework timer may fire early by the time that passed before the restart: wait out
    // the rest.
    const auto now = juce::Time::getMillisecondCounter();
    if (now < hideTime)
    {
        startTimer((int)(hideTime - now));
        return;
    }
    stopTimer();
    setVisible(false);
}
