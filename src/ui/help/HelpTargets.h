#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class HelpComponent;

// Which controls each help page talks about, and the darkening of a window's content around them.
//
// Help state is kept per content component (the first child of a window's top-level component): each
// window has its own open overlay and its own darkening, and a registration counts only for the window
// its control is in. Two plug-in editors in one host therefore never close, darken or point at each
// other's controls.
//
// Threading: message thread only; no locks.

/** Points page pageId at up to three controls (b and c default to a); nothing happens without a. The
    registration replaces the one of the same page in the same window and ends when one of its controls
    is deleted. */
void registerHelpTarget(int pageId, juce::Component* a, juce::Component* b = nullptr,
                        juce::Component* c = nullptr);

/** The controls registered for the page in the window that holds anyInWindow; false when none. */
bool findHelpTarget(int pageId, juce::Component* anyInWindow, juce::Component*& a, juce::Component*& b,
                    juce::Component*& c);

/** A plain area of one colour that takes the clicks landing on it. */
class HighlightComponent : public juce::Component
{
public:
    explicit HighlightComponent(juce::Colour colour);
    void paint(juce::Graphics& g) override;
    juce::Colour getColour() const { return colour; }

private:
    const juce::Colour colour;
};

/** Darkens the content around a, b and c (b and c default to a) with four bands and returns the
    highlighted area in the content's coordinates, grown by margin. Without a, removes the bands of the
    window that holds anyInWindow (when given) and returns an empty rectangle. */
juce::Rectangle<int> highlightHelpTargets(juce::Component* a, juce::Component* b, juce::Component* c,
                                          int margin, juce::Colour colour,
                                          juce::Component* anyInWindow = nullptr);

/** Darkens the whole content component of the window that holds the component. */
void dimWholeContent(juce::Component* any, juce::Colour colour);

/** Band rectangles around area in a content of the given size: top, left, right, bottom. */
std::array<juce::Rectangle<int>, 4> helpBandBounds(juce::Rectangle<int> area, int contentWidth,
                                                   int contentHeight);

// The help state of one window: its overlay, its bands and its whole-content darkening. It is dropped
// when its content component is deleted.
class HelpScope : private juce::ComponentListener
{
public:
    enum Band
    {
        top,
        left,
        right,
        bottom
    };

    /** The scope of the window that holds the component; made on first use. Null without a content. */
    static HelpScope* of(juce::Component* anyInWindow);
    /** The scope of that window when it has one. */
    static HelpScope* find(juce::Component* anyInWindow);

    ~HelpScope() override;

    juce::Component* getContent() const { return content; }
    HelpComponent* getOverlay() const { return overlay.get(); }
    HighlightComponent* getBand(Band band) const { return bands[(size_t)band].get(); }
    HighlightComponent* getWholeDarkening() const { return whole.get(); }

    /** Makes overlay the window's overlay; the previous one is deleted afterwards. */
    void replaceOverlay(std::unique_ptr<HelpComponent> newOverlay);
    void deleteOverlay();
    void deleteBands();
    void deleteWholeDarkening();

private:
    friend juce::Rectangle<int> highlightHelpTargets(juce::Component*, juce::Component*, juce::Component*,
                                                     int, juce::Colour, juce::Component*);
    friend void dimWholeContent(juce::Component*, juce::Colour);

    explicit HelpScope(juce::Component* content);
    void componentBeingDeleted(juce::Component& component) override;

    juce::Component* const content;
    std::unique_ptr<HelpComponent> overlay;
    std::array<std::unique_ptr<HighlightComponent>, 4> bands;
    std::unique_ptr<HighlightComponent> whole;
};
