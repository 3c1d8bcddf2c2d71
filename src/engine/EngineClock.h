#pragma once

class Platform;

// The play clock: a position in milliseconds that advances with the platform's high-resolution
// counter at a playback rate while not paused.
//
// Threading: message thread only (the engine's pump and playback control).
class EngineClock
{
public:
    explicit EngineClock(Platform* platform);

    /** Advances the clock to now and answers the position. */
    double getPositionMs();
    /** Paused: jumps to the target. Running: pulls the position a 1 / (n + 1) step towards it. */
    void setPosition(double seconds, int n);
    void reset();

    void setPositionMs(double ms);
    void setPositionSeconds(double seconds);
    void setPaused(bool shouldPause) { paused = shouldPause; }
    bool isPaused() const { return paused; }

private:
    void advance();

    Platform* platform;
    bool paused = false;
    double rate = 1.0;
    double rateOffset = 0.0;
    long long previousTicks = 0;
    long long ticksPerSecond = 1;
    double previousPosition = 0.0;
    double position = 0.0;
};
