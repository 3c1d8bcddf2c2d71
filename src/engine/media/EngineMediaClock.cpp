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
    return (double)(platform.getHighResolutionTicks() - startTicks) * 1000.0 / (double)ticksPerSecond;
}

void EngineMediaClock::setPosition(double seconds, int blendWeight)
{
    const juce::SpinLock::ScopedLockType sl(lock);
    // A paused clock jumps to the target; the jump must count time from now once playback resumes.
    if (clock.isPaused())
        jumpTo(seconds * 1000.0);
    else
        clock.setPosition(seconds, blendWeight);
}

void EngineMediaClock::setPositionMs(double ms)
{
    const juce::SpinLock::ScopedLockType sl(lock);
    jumpTo(ms);
}

void EngineMediaClock::jumpTo(double ms)
{
    // The clock's own jump keeps the counter reading of its last reset, so the time since that reset
    // would be added again at the next reading: restart the counting at now first. Pausing is kept.
    clock.reset();
    clock.setPositionMs(ms);
}
