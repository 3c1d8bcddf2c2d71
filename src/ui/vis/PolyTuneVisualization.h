#pragma once

#include "recognition/NoteState.h"
#include "ui/toolkit/TNComponent.h"

#include <vector>

class TonverraInterface;

// A polyphonic tuner: one large dial for a lone note, one small dial per sounding string when several
// notes sound. Each dial turns its scale by the note's deviation under a fixed pointer. The large dial
// shows its upper part with the pointer always in view; the small dials stand side by side in string
// order, as large as the view lets them be without overlapping. It takes the
// controller's analysed frames only while it is visible and repaints only while notes were present in
// the previous tick, so silence costs nothing.
//
// Threading: message thread only (the frame ring is filled and drained there).
class PolyTuneVisualization : public TNComponent, public juce::ComponentListener, public juce::Timer
{
public:
    explicit PolyTuneVisualization(TonverraInterface& controller);
    ~PolyTuneVisualization() override;

    void paint(juce::Graphics& g) override;
    void componentVisibilityChanged(juce::Component& component) override;
    void timerCallback() override;

    /** Follows a note within its pitch class: b is moved by octaves to the side of a it lies nearer to,
        then 10 % of the way from a towards it is taken. */
    static float smoothPitch(float a, float b);

    // One dial as drawn: its centre, radius, pitch and whether it is dimmed.
    struct Dial
    {
        int cx, cy, r;
        float pitch;
        bool dimmed;
        bool blank = false; // a face without scale or pointer: the tuner is switched off

        // The dial's face with the pointer above its rim.
        juce::Rectangle<int> getArea() const
        {
            return {cx - r, cy - r - pointerRise, 2 * r, 2 * r + pointerRise};
        }
        // Where the name of the nearest note stands.
        juce::Rectangle<int> getNameBox() const
        {
            return {cx - r / 2, (int)(cy - 0.75f * r), r, (int)(0.25f * r)};
        }
    };
    static constexpr int pointerRise = 5;

    // The dials the tuner draws now, in its own bounds.
    std::vector<Dial> getDials() const;

    const std::vector<int>& getCurrentNotes() const { return currentNotes; }
    float getDisplayPitch() const { return displayPitch; }
    float getSmoothedPitch(int note) const { return smoothedPitch[note]; }

    /** Owner-written; while false no frames are taken, and the tuner shows only a blank, greyed face
        instead of the last notes it saw. */
    bool active = true;

private:
    void takeFrames();
    void paintDial(juce::Graphics& g, const Dial& dial);

    TonverraInterface& controller;
    float rawPitch[128] = {};
    float smoothedPitch[128] = {};
    float displayPitch = 0.0f;
    std::vector<int> currentNotes, previousNotes;
    NoteState lastFrame;
};
