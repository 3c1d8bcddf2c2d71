#pragma once

#include "app/ControllerTestSupport.h"
#include "engine/TactusPlayer.h"
#include "ui/toolkit/ToolkitFixture.h"

// A running controller in a temporary home under the guitar edition's look and feel, with helpers that
// inject what the engine would hand the visualisations: analysed frames and recognised notes.
class VisTest : public ToolkitTest
{
protected:
    VisTest() { f.start(); }

    TactusPlayer& player() { return *f.controller->getPlayer(); }
    juce::MidiKeyboardState& recognisedKeys() { return player().getKeyboardState(false); }

    // One analysed frame of the player as the engine's pump hands it over; each note is
    // (MIDI note, pitch as a fractional MIDI note, string), alive for `frames` frames.
    void frame(float level, float brightness, std::initializer_list<std::tuple<int, float, int>> notes = {},
               int frames = 20)
    {
        NoteState state;
        state.source = &player();
        state.level = level;
        state.maxBrightness = brightness;
        for (auto [note, pitch, string] : notes)
        {
            NoteRecord record;
            record.start(1, note, 100, pitch);
            record.frames = frames;
            record.stringIndex = string;
            state.notes.push_back(record);
        }
        f.controller->frameAnalysed(state);
    }

    // Note-ons and note-offs sent through the controller so far, as (note, velocity), velocity 0 for off.
    std::vector<std::pair<int, int>> sentNotes()
    {
        std::vector<std::pair<int, int>> notes;
        for (const auto& m : f.audio->sent)
            if (m.isNoteOnOrOff())
                notes.emplace_back(m.getNoteNumber(), m.isNoteOn() ? (int)m.getVelocity() : 0);
        return notes;
    }

    ControllerFixture f;
};

// A window on the virtual display that shows one component, for the tests that count repaints.
struct ShownOnScreen
{
    explicit ShownOnScreen(juce::Component& content, int w, int h)
    {
        content.setBounds(0, 0, w, h);
        window.setContentNonOwned(&content, true);
        window.setVisible(true);
    }
    ~ShownOnScreen() { window.clearContentComponent(); }

    juce::DocumentWindow window{"test", juce::Colours::grey, 0, true};
};
