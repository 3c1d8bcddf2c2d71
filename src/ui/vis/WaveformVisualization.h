#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TonverraInterface;

// A scrolling history of the input level, one column per analysed frame, newest at the left, each column
// coloured by the frame's brightness. The controller's level and brightness rings are drained only inside
// paint, so a hidden view leaves them to overwrite their oldest entries.
//
// Threading: message thread only (the rings are filled and drained there).
class WaveformVisualization : public juce::Component, public juce::Timer
{
public:
    static constexpr int historySize = 1024;

    explicit WaveformVisualization(TonverraInterface& controller);

    void paint(juce::Graphics& g) override;
    void timerCallback() override;

    /** Owner-written; while false the rings are left alone and the view is darkened. */
    bool active = true;

private:
    void drainRings();

    TonverraInterface& controller;
    float levelHistory[historySize] = {};
    float brightnessHistory[historySize] = {};
    int writePosition = 0;
};
