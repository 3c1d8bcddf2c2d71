/*
 * Polls a load callback every 100 ms and keeps two shown values: a whole percent for the text and
 * a coarser load for the bar and warning sign. It repaints only when either of them changes.
 */
#include "ui/toolkit/TNCPUUsageCompoenent.h"

#include "app/resources/ResourceArchive.h"
#include "ui/toolkit/TNFonts.h"
#include "ui/toolkit/TNLookAndFeel.h"

#include <cmath>

TNCPUUsageCompoenent::TNCPUUsageCompoenent(ResourceArchive* archive, const juce::String& productName,
                                           std::function<float()> load)
    : TNComponent(archive), readLoad(std::move(load))
{
    warningImage.reset(addImage(resources->loadImage("Warning"),
                                "Your CPU load is too high or in power saving mode. This cause bad tracking "
                                "and/or audio crackling. You may want to increase your buffersize."));
    warningImage->setVisible(false);
    warningImage->setBounds(0, 0, 20, 20);
    setTooltip("This indicates the fraction of time one CPU core is using on " + productName +
               " including all synths and effects hosted.");
    startTimer(100);
}

TNCPUUsageCompoenent::~TNCPUUsageCompoenent()
{
    stopTimer();
}

void TNCPUUsageCompoenent::update()
{
    const float load = readLoad();
    // Loads above 1 show as 100%. Any negative load becomes -1, which getShownText turns into a
    // dash.
    const int percent = load < 0.0f ? -1 : juce::roundToInt(100.0f * juce::jmin(load, 1.0f));
    if (percent != shownPercent)
    {
        shownPercent = percent;
        repaint();
    }
    // The bar and sign hold until the load moves more than 0.05 from the shown one: a shown 0.40
    // stays for 0.43 and moves for 0.46. A negative load keeps the last bar.
    if (load < 0.0f || std::abs(shownLoad - load) <= 0.05f)
        return;
    shownLoad = readLoad();
    warningImage->setVisible(shownLoad > 0.5f);
    repaint();
}

juce::String TNCPUUsageCompoenent::getShownText() const
{
    return shownPercent < 0 ? juce::String(juce::CharPointer_UTF8("\xe2\x80\x93"))
                            : juce::String(shownPercent) + "%";
}

void TNCPUUsageCompoenent::paint(juce::Graphics& g)
{
    g.setColour(accentColour);
    // The bar starts 24 pixels in, past the 20-pixel warning sign, and 3 pixels below the top. Its
    // fill is the shown load's share of the remaining width, rounded: 100 wide at 0.5 gives 50.
    g.fillRect(24, 3, (int)std::floor((getWidth() - 24) * shownLoad + 0.5f), getHeight() - 3);
    g.drawRect(24, 3, getWidth() - 24, getHeight() - 3, 1);
    g.setColour(juce::Colours::white);
    g.setFont(bebasFont(0.85f * (float)(getHeight() - 3)));
    g.drawText(getShownText(), juce::Rectangle<int>(24, 3, getWidth() - 24, getHeight() - 3),
               juce::Justification::centred, false);
}
