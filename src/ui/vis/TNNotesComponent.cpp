/*
 * Draws a row of round note buttons and plays test notes through the controller. A 33 ms timer
 * polls the player's keyboard state into a bit mask of lit buttons. Each pressed button records
 * the pointer source that holds it and the note it started, so each mouse or touch releases only
 * its own buttons. Layout is worked out on resize, and platformNotice2 releases every button.
 */
#include "ui/vis/TNNotesComponent.h"

#include "app/TonverraInterface.h"
#include "engine/TactusPlayer.h"
#include "ui/main/PanelServices.h"
#include "ui/toolkit/TNFonts.h"
#include "ui/toolkit/TNLookAndFeel.h"

namespace
{
const char* const noteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
constexpr juce::uint8 testVelocity = 63;
} // namespace

TNNotesComponent::TNNotesComponent(TonverraInterface& owner, int offset, int count, int buttonCount,
                                   int octaveOption)
    : TNComponent(PanelServices::archiveOf(&owner)), controller(owner), firstNoteOffset(offset),
      noteCount(count), columns(buttonCount), option(octaveOption), pressedBy((size_t)buttonCount, -1),
      playedNote((size_t)buttonCount, -1), buttonBounds((size_t)buttonCount), labelFont(bebasFont(12.0f))
{
    // The lit mask has 64 bits, one per column.
    jassert(columns > 0 && columns <= maxColumns);
    addComponentListener(this);
    controller.addObserver(this);
    startTimer(33);
    // No button has played yet, so this sends velocity 0 for each button's current note that lies
    // in range.
    releaseAll();
}

TNNotesComponent::~TNNotesComponent()
{
    controller.removeObserver(this);
    removeComponentListener(this);
}

int TNNotesComponent::noteOf(int button) const
{
    return controller.getLowestNote() + firstNoteOffset + button;
}

juce::String TNNotesComponent::getLabel(int button) const
{
    const int lowest = controller.getLowestNote() + firstNoteOffset;
    int octave = option;
    juce::String label;
    // Walks up from the lowest note, adding one octave at each C. Example: lowest 40 with option
    // 1, button 9: the C at i = 8 raises the octave, giving C#2.
    for (int i = 0; i <= button; ++i)
    {
        const int pitchClass = ((lowest + i) % 12 + 12) % 12;
        if (pitchClass == 0)
            ++octave;
        label = noteNames[pitchClass];
    }
    return option >= 0 ? label + juce::String(octave) : label;
}

bool TNNotesComponent::isLit(int button) const
{
    return ((litButtons >> button) & 1u) != 0 || pressedBy[(size_t)button] >= 0;
}

void TNNotesComponent::paint(juce::Graphics& g)
{
    g.setFont(labelFont);
    for (int i = 0; i < columns; ++i)
    {
        const bool lit = isLit(i);
        const auto& square = buttonBounds[(size_t)i];
        // Grey while inactive; lit buttons get the accent colour and white text.
        g.setColour(!active ? juce::Colour(0xffd3d3d3) : lit ? accentColour : juce::Colour(0xff555555));
        g.fillEllipse(square.toFloat());
        g.setColour(!active ? juce::Colour(0xff808080)
                    : lit   ? juce::Colour(0xffffffff)
                            : juce::Colour(0xffd3d3d3));
        g.drawText(getLabel(i), square, juce::Justification::centred, false);
    }
}

void TNNotesComponent::componentMovedOrResized(juce::Component&, bool, bool wasResized)
{
    if (!wasResized)
        return;
    const int h = getHeight();
    const int cell = getWidth() / columns;
    // Each column is a cell of width / columns with an h × h square centred in it; a width of 480
    // with 12 columns and h 30 gives cells of 40 and squares starting at x 5, 45 and so on.
    const int x0 = (cell - h) / 2;
    for (int i = 0; i < columns; ++i)
        buttonBounds[(size_t)i] = {x0 + i * cell, 0, h, h};
    labelFont = bebasFont(clampFontHeight(0.75f * (float)h));
}

void TNNotesComponent::timerCallback()
{
    if (!active)
        return;
    const int lowest = controller.getLowestNote();
    // Labels depend on the lowest note, so a change to it repaints them.
    if (lowest != lastLowestNote)
    {
        repaint();
        lastLowestNote = lowest;
    }
    auto* player = controller.getPlayer();
    if (player == nullptr)
        return;
    auto& keys = player->getKeyboardState(false);
    uint64_t mask = 0;
    for (int i = 0; i < noteCount; ++i)
    {
        const int n = lowest + firstNoteOffset + i;
        // Only channel 1 counts; watched notes past the column count share buttons, with note i
        // lighting button i % columns.
        if (n >= 0 && n < 128 && keys.isNoteOn(1, n))
            mask |= uint64_t(1) << (i % columns);
    }
    if (mask != lastMask)
    {
        litButtons = mask;
        repaint();
    }
    lastMask = mask;
}

bool TNNotesComponent::contains(int button, juce::Point<int> p) const
{
    const auto& square = buttonBounds[(size_t)button];
    // A half-open square test, with the width taken as the height.
    return p.x >= square.getX() && p.x < square.getX() + square.getHeight() && p.y >= square.getY() &&
           p.y < square.getY() + square.getHeight();
}

bool TNNotesComponent::press(juce::Point<int> point, int source)
{
    bool played = false;
    for (int i = 0; i < columns; ++i)
    {
        // Buttons that are already held are skipped, so dragging within a button does not
        // retrigger it.
        if (pressedBy[(size_t)i] >= 0 || !contains(i, point))
            continue;
        const int note = noteOf(i);
        if (note < 0 || note > 127)
            continue;
        controller.playNote((juce::uint8)note, testVelocity);
        pressedBy[(size_t)i] = source;
        playedNote[(size_t)i] = note;
        played = true;
    }
    return played;
}

void TNNotesComponent::release(int button)
{
    // The note this button started, not the one it would start now: the lowest note may have moved.
    const int note = playedNote[(size_t)button] >= 0 ? playedNote[(size_t)button] : noteOf(button);
    if (note >= 0 && note < 128)
        controller.playNote((juce::uint8)note, 0);
    pressedBy[(size_t)button] = -1;
    playedNote[(size_t)button] = -1;
}

bool TNNotesComponent::releaseBy(int source)
{
    bool released = false;
    // A pointer's release ends every button it holds.
    for (int i = 0; i < columns; ++i)
        if (pressedBy[(size_t)i] == source)
        {
            release(i);
            released = true;
        }
    return released;
}

bool TNNotesComponent::releaseOutside(juce::Point<int> point, int source)
{
    bool released = false;
    // A drag that leaves a button's square ends that note, while the other buttons it holds keep
    // sounding.
    for (int i = 0; i < columns; ++i)
        if (pressedBy[(size_t)i] == source && !contains(i, point))
        {
            release(i);
            released = true;
        }
    return released;
}

void TNNotesComponent::releaseAll()
{
    for (int i = 0; i < columns; ++i)
        release(i);
    litButtons = 0;
}

void TNNotesComponent::mouseDown(const juce::MouseEvent& e)
{
    // The source index keeps simultaneous touches apart.
    if (active && press(e.getPosition(), e.source.getIndex()))
        repaint();
}

void TNNotesComponent::mouseDrag(const juce::MouseEvent& e)
{
    if (!active)
        return;
    const int source = e.source.getIndex();
    if (releaseOutside(e.getPosition(), source) || press(e.getPosition(), source))
        repaint();
}

void TNNotesComponent::mouseUp(const juce::MouseEvent& e)
{
    if (active && releaseBy(e.source.getIndex()))
        repaint();
}

// Ends every button's note and clears the lit mask.
void TNNotesComponent::platformNotice2()
{
    releaseAll();
    repaint();
}
