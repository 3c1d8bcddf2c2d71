/*
 * Wraps the engine's clock so each read or steer runs under one spin lock. Running time comes from
 * the platform's high-resolution counter, measured from the tick count taken at construction.
 */
#include "engine/media/EngineMediaClock.h"

#include "engine/EngineClock.h"
#include "platform/Platform.h"

#include <algorithm>

EngineMediaClock::EngineMediaClock(EngineClock& engineClock, Platform& enginePlatform)
    : clock(engineClock), platform(enginePlatform), startTicks(enginePlatform.getHighResolutionTicks()),
      ticksPerSecond(std::max<juce::int64>(1, enginePlatform.getHighResolutionTicksPerSecond()))
{
}

double EngineMediaClock::getPositionMs()
{
    const juce::SpinLock::ScopedLockType sl(lock);
    return clock.getPositionMs();
}

double EngineMediaClock::getRunningTimeMs()
{
    const juce::SpinLock::ScopedLockType sl(lock);
    // Example: 3000 ticks since construction at 1000 ticks per second gives 3000 × 1000 / 1000 =
    // 3000 ms.
    return (double)(platform.getHighResolutionTicks() - startTicks) * 1000.0 / (double)ticksPerSecond;
}

void EngineMediaClock::setPosition(double seconds, int blendWeight)
{
    const juce::SpinLock::ScopedLockType sl(lock);
    clock.setPosition(seconds, blendWeight);
}

void EngineMediaClock::setPositionMs(double ms)
{
    const juce::SpinLock::ScopedLockType sl(lock);
    clock.setPositionMs(ms);
}
