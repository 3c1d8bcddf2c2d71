/*
 * Shows the instance and host names once and, only when running as a plug-in, polls the host's
 * input count, block size and sample rate every 33 ms through update. update compares each value
 * with the last shown one and reformats text only on a change, through showRate for block size and
 * rate. It then works out which of the two warning icons to show from the shown values. The two
 * rows about an unsupported rate start hidden and are filled and shown only by showRate. Outside a
 * plug-in no timer is started, so the host rows change only if update is called directly.
 */
#include "ui/sections/PluginStatusComponent.h"

#include "app/TonverraInterface.h"
#include "app/resources/ResourceArchive.h"
#include "core/ProductInfo.h"
#include "recognition/SupportedSampleRates.h"
#include "ui/main/PanelServices.h"
#include "ui/toolkit/TNHeaderComponent.h"

PluginStatusComponent::PluginStatusComponent(TonverraInterface* c)
    : SectionComponent(c),
      highRateTooltip("You are running at a high samplerate. This will cause CPU overheads and has no impact "
                      "on quality as far as " +
                      getProductName() + " is concerned.")
{
    header.reset(addHeader("Plugin Status", this));
    instanceLabel.reset(addLabel("Instance"));
    instanceValue.reset(addLabel(controller->getInstanceName()));
    hostLabel.reset(addLabel("Host"));
    hostValue.reset(addLabel(controller->isPlugin() ? getHostName() : getUndefinedText()));
    inputsLabel.reset(addLabel("Input Channels"));
    inputsValue.reset(addLabel("<Not defined>"));
    audioLabel.reset(addLabel("Audio System"));
    audioValue.reset(addLabel("<Not defined>"));
    // "1024 samples @ 192000 Hz" is wider than the column: squeezed, never cut.
    audioValue->setMinimumHorizontalScale(0.6f);
    // Without a resource archive the icons get an empty image but keep their tooltips.
    const auto warning = resources != nullptr ? resources->loadImage("Warning") : juce::Image();
    rateProblem.reset(addLabel({}));
    rateAdvice.reset(addLabel(supportedSampleRatesAdvice()));
    rateProblem->setVisible(false);
    rateAdvice->setVisible(false);
    rateWarning.reset(addImage(warning, highRateTooltip));
    bufferWarning.reset(addImage(warning, "This buffer size is too high and will cause latency."));
    rateWarning->setVisible(false);
    bufferWarning->setVisible(false);
    if (controller->isPlugin())
        startTimer(33);
}

PluginStatusComponent::~PluginStatusComponent()
{
    // Stopped before the labels are destroyed, so no callback reaches them during teardown.
    stopTimer();
}

void PluginStatusComponent::update()
{
    // Read fresh on each poll, since the host's threads write these values.
    const int inputs = controller->getHostInputChannels(), blockSize = controller->getHostBlockSize();
    const double rate = controller->getHostSampleRate();
    // shownInputs starts at 0, so a host reporting 0 inputs leaves "<Not defined>" in place.
    if (inputs != shownInputs)
    {
        inputsValue->setText(juce::String(inputs), juce::dontSendNotification);
        shownInputs = inputs;
    }
    // A new rate alone is shown too: the status must not name a rate the host left.
    if (blockSize != shownBlockSize || rate != shownRate)
    {
        // Both start at 0, so the audio row keeps "<Not defined>" until the host reports a
        // non-zero block size or rate.
        shownBlockSize = blockSize;
        shownRate = rate;
        showRate();
    }
    // A rate of 0 counts as neither unsupported nor too long for the buffer.
    const bool unsupported = shownRate > 0.0 && !isSupportedSampleRate(shownRate);
    // Block length in seconds against 6 ms. Example: 512 samples at 48000 Hz is about 10.7 ms and
    // warns, while 256 at 48000 Hz is about 5.3 ms and does not.
    const bool bufferTooLong = shownRate > 0.0 && shownBlockSize / shownRate > 0.006;
    // Both icons share one spot, so the buffer warning gives way to an unsupported rate.
    bufferWarning->setVisible(bufferTooLong && !unsupported);
    // The rate icon shows for an unsupported rate, or, with a short enough buffer, for any rate
    // outside 44000 to 48100 Hz, such as 96000. At most one of the two icons is ever visible.
    rateWarning->setVisible(unsupported || (!bufferTooLong && (shownRate < 44000.0 || shownRate > 48100.0)));
}

void PluginStatusComponent::showRate()
{
    // The rate is cut to whole hertz, so 88200.5 shows as 88200.
    audioValue->setText(juce::String(shownBlockSize) + " samples @ " + juce::String((juce::int64)shownRate) +
                            " Hz",
                        juce::dontSendNotification);
    const bool unsupported = shownRate > 0.0 && !isSupportedSampleRate(shownRate);
    rateProblem->setText(unsupported ? sampleRateText(shownRate) + " is not supported" : juce::String(),
                         juce::dontSendNotification);
    rateProblem->setVisible(unsupported);
    rateAdvice->setVisible(unsupported);
    // One icon, two tooltips: the unsupported-rate text while the rate is unsupported, the
    // high-rate text otherwise.
    rateWarning->setTooltip(unsupported ? unsupportedSampleRateText(shownRate) : highRateTooltip);
}

void PluginStatusComponent::helpButtonClicked()
{
    // These are the help targets that resized registers, one per status row.
    PanelServices::openHelp(*this, "Plugin Status Help", {11, 12, 13, 14});
}

void PluginStatusComponent::resized()
{
    const Grid grid(getWidth());
    header->setBounds(0, 0, getWidth(), Grid::rowHeight);
    const std::pair<juce::Label*, juce::Label*> rows[] = {{instanceLabel.get(), instanceValue.get()},
                                                          {hostLabel.get(), hostValue.get()},
                                                          {inputsLabel.get(), inputsValue.get()},
                                                          {audioLabel.get(), audioValue.get()}};
    for (int i = 0; i < 4; ++i)
    {
        rows[i].first->setBounds(grid.label(Grid::row(i)));
        rows[i].second->setBounds(grid.control(Grid::row(i)));
    }
    // Both icons get the same square, ending where the label column ends.
    const int icon = Grid::rowHeight - 4;
    rateWarning->setBounds(grid.labelWidth - icon, Grid::row(3), icon, icon);
    bufferWarning->setBounds(grid.labelWidth - icon, Grid::row(3), icon, icon);
    // The audio label is shortened to end before the icon, so its text does not run under it.
    audioLabel->setBounds(grid.labelBefore(Grid::row(3), rateWarning->getX()));
    // The rows that tell of a rate the recogniser does not work at span both columns.
    rateProblem->setBounds(grid.label(Grid::row(4)).withRight(getWidth() - Grid::margin));
    rateAdvice->setBounds(grid.label(Grid::row(5)).withRight(getWidth() - Grid::margin));
    // Six rows of height are kept even while the last two rows are hidden.
    fitHeight(Grid::heightFor(6));
    // Targets 11 to 14 pair each row's label with its value, matching helpButtonClicked.
    for (int i = 0; i < 4; ++i)
        PanelServices::registerTarget(11 + i, rows[i].first, rows[i].second);
}
