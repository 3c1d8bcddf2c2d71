#pragma once

#include "app/TonverraInterfaceObserver.h"
#include "ui/toolkit/TNComponent.h"

#include <cstdint>
#include <vector>

class TonverraInterface;

// A row of round note buttons that light while their notes sound and play a test note while held. Watched
// note i (the controller's lowest note + firstNoteOffset + i) lights button i modulo columns; button i
// plays the note lowest + firstNoteOffset + i. A held button remembers the note it started and ends that
// note on release, even when the lowest note has changed meanwhile.
//
// Threading: message thread only. The player's first keyboard state is read without its lock; test notes
// reach the audio thread only through the controller's playNote.
class TNNotesComponent : public TNComponent,
                         public juce::ComponentListener,
                         public TonverraInterfaceObserver,
                         public juce::Timer,
                         public juce::SettableTooltipClient
{
public:
    static constexpr int maxColumns = 64;

    /** option >= 0 appends octave numbers to the labels, counting from option. */
    TNNotesComponent(TonverraInterface& controller, int firstNoteOffset, int noteCount, int columns,
                     int option);
    ~TNNotesComponent() override;

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void componentMovedOrResized(juce::Component& component, bool wasMoved, bool wasResized) override;
    void platformNotice2() override;
    void timerCallback() override;

    /** The label of button i as it is drawn now ("E", or "E2" with octave numbers). */
    juce::String getLabel(int button) const;
    const juce::Rectangle<int>& getButtonBounds(int button) const { return buttonBounds[(size_t)button]; }
    bool isLit(int button) const;
    int getColumns() const { return columns; }

    /** Owner-written; while false nothing is read or played and the buttons are grey. */
    bool active = true;

private:
    int noteOf(int button) const;
    bool press(juce::Point<int> point, int source);
    bool releaseBy(int source);
    bool releaseOutside(juce::Point<int> point, int source);
    void release(int button);
    void releaseAll();
    bool contains(int button, juce::Point<int> point) const;

    TonverraInterface& controller;
    const int firstNoteOffset, noteCount, columns, option;
    uint64_t lastMask = 0, litButtons = 0;
    std::vector<int> pressedBy, playedNote;
    std::vector<juce::Rectangle<int>> buttonBounds;
    juce::Font labelFont;
    int lastLowestNote = -1;
};
