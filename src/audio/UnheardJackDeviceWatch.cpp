/*
 * Arms a one-shot timer when an unheard JACK device starts; on its tick, any active channel marks
 * JACK heard, otherwise the device is closed and restarted, counting the reopening.
 */
#include "audio/UnheardJackDeviceWatch.h"

namespace
{
bool isJack(const juce::AudioIODevice& device)
{
    return device.getTypeName() == "JACK";
}
} // namespace

void UnheardJackDeviceWatch::deviceStarted(juce::AudioIODevice& device)
{
    if (isJack(device) && !heard.load() && reopenings.load() < maxReopenings)
        startTimer(checkDelayMs);
}

void UnheardJackDeviceWatch::timerCallback()
{
    // One check per start: the restart arms it again.
    stopTimer();
    auto* device = manager.getCurrentAudioDevice();
    if (device == nullptr || !isJack(*device) || !device->isPlaying())
        return;
    if (!device->getActiveInputChannels().isZero() || !device->getActiveOutputChannels().isZero())
    {
        heard = true;
        return;
    }
    ++reopenings;
    manager.closeAudioDevice();
    manager.restartLastAudioDevice();
}
