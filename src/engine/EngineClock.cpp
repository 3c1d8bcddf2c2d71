/*
 * Turns counter ticks into a play position: each read advances it by elapsed milliseconds times
 * the rate, and setPosition either jumps or eases toward a target.
 */
#include "engine/EngineClock.h"

#include "platform/Platform.h"

#include <algorithm>

EngineClock::EngineClock(Platform* p) : platform(p)
{
    // Held at least 1 so the elapsed-time division in advance never divides by zero.
    ticksPerSecond = std::max<long long>(1, platform->getHighResolutionTicksPerSecond());
    previousTicks = platform->getHighResolutionTicks();
}

void EngineClock::advance()
{
    previousPosition = position;
    const long long now = platform->getHighResolutionTicks();
    const double elapsedMs = (double)(now - previousTicks) * 1000.0 / (double)ticksPerSecond;
    position = previousPosition + (paused ? 0.0 : (rate + rateOffset) * elapsedMs);
    previousTicks = now;
}

double EngineClock::getPositionMs()
{
    advance();
    return position;
}

void EngineClock::setPosition(double seconds, int n)
{
    const double target = seconds * 1000.0;
    if (paused)
    {
        setPositionMs(target);
        return;
    }
    advance();
    // Example n = 3, position 1000, target 2000: (3000 + 2000) / 4 = 1250; n = 0 lands on the
    // target.
    position = (position * n + target) / (double)(float)(n + 1);
}

void EngineClock::reset()
{
    ticksPerSecond = std::max<long long>(1, platform->getHighResolutionTicksPerSecond());
    previousTicks = platform->getHighResolutionTicks();
    previousPosition = position = 0.0;
    rateOffset = 0.0;
}

void EngineClock::setPositionMs(double ms)
{
    // Time counts from the jump: keeping the counter reading of the last reset would add all the time
    // since then at the next reading.
    previousPosition = position;
    previousTicks = platform->getHighResolutionTicks();
    position = ms;
}

void EngineClock::setPositionSeconds(double seconds)
{
    setPositionMs(seconds * 1000.0);
}
