#pragma once

#include "engine/media/MediaInterfaces.h"

#include <juce_core/juce_core.h>

class EngineClock;
class Platform;

// The engine's play clock as a medium reads and steers it. The running time counts the platform's
// counter from the moment this adapter was made; the media use only its differences.
//
// Threading: a medium reads the clock on the message thread and pulls it from its block on the audio
// thread; every call holds a spin lock for a few arithmetic steps, so those two never interleave. The
// clock's other users must not touch it while a medium plays.
class EngineMediaClock : public MediaClock
{
public:
    EngineMediaClock(EngineClock& clock, Platform& platform);

    double getPositionMs() override;
    double getRunningTimeMs() override;
    // The engine's clock always runs at rate 1.
    double getRate() override { return 1.0; }
    void setPosition(double seconds, int blendWeight) override;
    void setPositionMs(double ms) override;

private:
    EngineClock& clock;
    Platform& platform;
    juce::int64 startTicks;
    juce::int64 ticksPerSecond;
    juce::SpinLock lock;
};
