#include "ui/toolkit/TNCPUUsageCompoenent.h"

#include "app/resources/ResourceArchive.h"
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
    if (std::abs(shownLoad - load) <= 0.05f)
        return;
    shownLoad = readLoad();
    warningImage->setVisible(shownLoad > 0.5f);
    repaint();
}

void TNCPUUsageCompoenent::paint(juce::Graphics& g)
{
    g.setColour(accentColour);
    g.fillRect(24, 3, (int)std::floor((getWidth() - 24) * shownLoad + 0.5f), getHeight() - 3);
    g.drawRect(24, 3, getWidth() - 24, getHeight() - 3, 1);
}
