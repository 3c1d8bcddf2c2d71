/*
 * Tests TNNotesComponent, a row of note buttons built on the fixture's controller. The tests cover
 * construction, lighting from the recognised keys on each timer tick, labels, button geometry,
 * playing with the mouse, snapshots and repaint counts. Each test builds a row through row() and
 * drives ticks by calling timerCallback by hand. It reads what reached the audio side through
 * sentNotes(), whose entries are pairs of note number and velocity. Several tests clear the
 * fixture's audio sent list first, so only their own presses are compared.
 */
#include "ui/vis/TNNotesComponent.h"
#include "ui/vis/VisFixture.h"

#include "support/GuiJuceEnvironment.h"

namespace
{
// Registers the GUI environment with GoogleTest during static initialisation; the pointer is kept
// only so the call runs.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new GuiJuceEnvironment);

class NoteButtons : public VisTest
{
protected:
    // Offset, count, columns and option pass straight to the component; the default 480 by 36
    // gives 40-pixel cells for twelve columns.
    std::unique_ptr<TNNotesComponent> row(int offset, int count, int columns, int option, int w = 480,
                                          int h = 36)
    {
        auto notes = std::make_unique<TNNotesComponent>(*f.controller, offset, count, columns, option);
        notes->setSize(w, h);
        return notes;
    }

    // The source argument is ignored. Every event comes from the desktop's main mouse source, with
    // the row as both event and originating component, pressure 1 and one click, so only the
    // position varies.
    juce::MouseEvent event(TNNotesComponent& c, juce::Point<int> at, int source = 0)
    {
        auto sourceObject = juce::Desktop::getInstance().getMainMouseSource();
        (void)source;
        return juce::MouseEvent(sourceObject, at.toFloat(), {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                                juce::Time::getCurrentTime(), at.toFloat(), juce::Time::getCurrentTime(), 1,
                                false);
    }

    juce::Point<int> centreOf(TNNotesComponent& c, int button)
    {
        return c.getButtonBounds(button).getCentre();
    }
};

TEST_F(NoteButtons, ConstructionSendsANoteOffForEveryButton)
{
    // With the fixture's lowest note at 40, twelve buttons send note-offs for 40 to 51 in button
    // order.
    auto notes = row(0, 48, 12, -1);
    const auto sent = sentNotes();
    ASSERT_EQ(sent.size(), 12u);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(sent[(size_t)i], std::make_pair(40 + i, 0));
}

TEST_F(NoteButtons, EveryOctaveOfAPitchClassLightsItsButtonAndNothingElse)
{
    // Twelve columns over 48 notes fold each pitch class onto one button: 40, 52, 64 and 76 lie 0,
    // 12, 24 and 36 above the lowest, so all light button 0.
    auto notes = row(0, 48, 12, -1);
    for (int note : {40, 52, 64, 76})
    {
        // Clearing before each note keeps only one note held, so any other lit button is an error.
        recognisedKeys().allNotesOff(0);
        recognisedKeys().noteOn(1, note, 1.0f);
        notes->timerCallback();
        for (int b = 0; b < 12; ++b)
            EXPECT_EQ(notes->isLit(b), b == 0) << "note " << note << " button " << b;
    }
    // Beyond the 48 watched notes, and on another channel, nothing lights.
    recognisedKeys().allNotesOff(0);
    // 88 is 40 + 48, one past the last watched note.
    recognisedKeys().noteOn(1, 88, 1.0f);
    // 41 would light button 1 if it were on channel 1.
    recognisedKeys().noteOn(2, 41, 1.0f);
    notes->timerCallback();
    for (int b = 0; b < 12; ++b)
        EXPECT_FALSE(notes->isLit(b));
}

TEST_F(NoteButtons, SwitchedOffRowReadsNothing)
{
    auto notes = row(0, 48, 12, -1);
    // While inactive, a tick leaves the buttons as they were. 45 is 40 + 5, so button 5 lights
    // only on the tick after active returns.
    notes->active = false;
    recognisedKeys().noteOn(1, 45, 1.0f);
    notes->timerCallback();
    EXPECT_FALSE(notes->isLit(5));
    notes->active = true;
    notes->timerCallback();
    EXPECT_TRUE(notes->isLit(5));
}

TEST_F(NoteButtons, LabelsFollowTheLowestNoteAndCountOctavesFromTheOption)
{
    struct Case
    {
        int lowest, offset, option, button;
        const char* label;
    } cases[] = {
        {40, 0, 2, 0, "E2"},   {40, 0, 2, 1, "F2"},  {40, 0, 2, 7, "B2"},  {40, 0, 2, 8, "C3"},
        {40, 0, 2, 23, "D#4"}, {40, 24, 4, 0, "E4"}, {40, 24, 4, 8, "C5"}, {40, 0, -1, 8, "C"},
        {38, 0, 2, 0, "D2"},   {38, 0, 2, 10, "C3"},
    };
    // Tracing a case: lowest 40 plus button 8 is 48, a C, one C past the row's E, so option 2
    // labels it C3. With offset 24 and option 4, button 0 is E4, so the octave counts from the
    // option, not the offset. Option -1 drops the number.
    for (const auto& c : cases)
    {
        f.controller->setLowestNote(c.lowest);
        auto notes = row(c.offset, 24, 24, c.option);
        EXPECT_EQ(notes->getLabel(c.button), c.label)
            << c.lowest << " +" << c.offset << " option " << c.option;
    }
}

TEST_F(NoteButtons, ButtonsAreCentredSquaresInTheirCells)
{
    auto notes = row(0, 48, 12, -1, 250, 16);
    // cell 250 / 12 = 20, x0 = (20 - 16) / 2 = 2
    EXPECT_EQ(notes->getButtonBounds(0), juce::Rectangle<int>(2, 0, 16, 16));
    // Button 11 starts at 11 × 20 + 2 = 222.
    EXPECT_EQ(notes->getButtonBounds(11), juce::Rectangle<int>(222, 0, 16, 16));
}

TEST_F(NoteButtons, PressPlaysAndReleaseEndsTheNote)
{
    auto notes = row(0, 48, 12, -1);
    f.audio->sent.clear();
    // Button 3 plays 40 + 3 = 43 at velocity 63 and lights while held; release sends 43 at
    // velocity 0.
    notes->mouseDown(event(*notes, centreOf(*notes, 3)));
    EXPECT_TRUE(notes->isLit(3));
    notes->mouseUp(event(*notes, centreOf(*notes, 3)));
    EXPECT_FALSE(notes->isLit(3));
    EXPECT_EQ(sentNotes(), (std::vector<std::pair<int, int>>{{43, 63}, {43, 0}}));

    // Between buttons nothing plays.
    f.audio->sent.clear();
    // With 40-pixel cells and 36-pixel squares, the first button starts at x = 2, so x = 1 lies in
    // the gap.
    notes->mouseDown(event(*notes, {1, 18}));
    EXPECT_TRUE(sentNotes().empty());
}

TEST_F(NoteButtons, PressWhileSwitchedOffPlaysNothing)
{
    auto notes = row(0, 48, 12, -1);
    notes->active = false;
    f.audio->sent.clear();
    notes->mouseDown(event(*notes, centreOf(*notes, 3)));
    notes->mouseUp(event(*notes, centreOf(*notes, 3)));
    EXPECT_TRUE(sentNotes().empty());
}

TEST_F(NoteButtons, DragEndsTheOldNoteInOneEventAndStartsTheNextInALaterOne)
{
    auto notes = row(0, 48, 12, -1);
    notes->mouseDown(event(*notes, centreOf(*notes, 0)));
    f.audio->sent.clear();
    // Crossing into button 1 only ends note 40; the next drag event inside button 1 starts 41.
    notes->mouseDrag(event(*notes, centreOf(*notes, 1)));
    EXPECT_EQ(sentNotes(), (std::vector<std::pair<int, int>>{{40, 0}}));
    notes->mouseDrag(event(*notes, centreOf(*notes, 1)));
    EXPECT_EQ(sentNotes(), (std::vector<std::pair<int, int>>{{40, 0}, {41, 63}}));
    notes->mouseUp(event(*notes, centreOf(*notes, 1)));
    EXPECT_EQ(sentNotes().back(), std::make_pair(41, 0));
}

// A button held while the lowest note moves ends the note it started, so nothing is left sounding.
TEST_F(NoteButtons, HeldButtonEndsTheNoteItStartedWhenTheLowestNoteMoves)
{
    auto notes = row(0, 48, 12, -1);
    f.audio->sent.clear();
    notes->mouseDown(event(*notes, centreOf(*notes, 2)));
    // Button 2 now reads 38 + 2 = 40, an E, yet the release still ends 42, the note its press
    // began.
    f.controller->setLowestNote(38);
    notes->timerCallback();
    EXPECT_EQ(notes->getLabel(2), "E");
    notes->mouseUp(event(*notes, centreOf(*notes, 2)));
    EXPECT_EQ(sentNotes(), (std::vector<std::pair<int, int>>{{42, 63}, {42, 0}}));

    // The next press plays from the new lowest note.
    notes->mouseDown(event(*notes, centreOf(*notes, 2)));
    EXPECT_EQ(sentNotes().back(), std::make_pair(40, 63));
    notes->mouseUp(event(*notes, centreOf(*notes, 2)));
}

TEST_F(NoteButtons, SnapshotLitHeldAndSwitchedOff)
{
    auto twelve = row(0, 48, 12, -1, 480, 36);
    // 40 and 64 light button 0, 47 lights button 7 and 56 lights button 4, while button 1 stays
    // unlit. Probing four pixels inside each left edge compares a lit face with an unlit one.
    for (int note : {40, 47, 56, 64})
        recognisedKeys().noteOn(1, note, 1.0f);
    twelve->timerCallback();
    auto image = snapshot(*twelve);
    writeSnapshot(image, "-twelve");
    const auto cell = twelve->getButtonBounds(0);
    EXPECT_TRUE(closeColours(probe(image, cell.getX() + 4, cell.getCentreY()), accentColour, 24));
    const auto dark = twelve->getButtonBounds(1);
    EXPECT_TRUE(closeColours(probe(image, dark.getX() + 4, dark.getCentreY()), juce::Colour(0xff555555), 24));

    // 24 single-note columns with octave numbers from option 2. Button 9 is released after the
    // snapshot so no note is left sounding.
    auto octaves = row(0, 24, 24, 2, 960, 30);
    octaves->mouseDown(event(*octaves, centreOf(*octaves, 9)));
    octaves->timerCallback();
    writeSnapshot(snapshot(*octaves), "-octaves");
    octaves->mouseUp(event(*octaves, centreOf(*octaves, 9)));

    // The same lit row, switched off, paints button 0 in 0xffd3d3d3 rather than the accent colour.
    twelve->active = false;
    auto off = snapshot(*twelve);
    writeSnapshot(off, "-off");
    EXPECT_TRUE(closeColours(probe(off, cell.getX() + 4, cell.getCentreY()), juce::Colour(0xffd3d3d3), 24));
}

// Counts paint calls so the display test can tell whether a tick asked for a repaint.
struct CountingNotes : TNNotesComponent
{
    using TNNotesComponent::TNNotesComponent;
    void paint(juce::Graphics& g) override
    {
        ++paints;
        TNNotesComponent::paint(g);
    }
    int paints = 0;
};

class NoteButtonsDisplay : public NoteButtons
{
protected:
    void SetUp() override
    {
        NoteButtons::SetUp();
        // Tests built on this fixture need a real screen to show the component; without one they
        // are skipped rather than failed.
        if (!hasDisplay())
            GTEST_SKIP() << "needs an X display";
    }
};

TEST_F(NoteButtonsDisplay, RepaintsOnlyWhenTheLitButtonsOrTheLowestNoteChange)
{
    CountingNotes notes(*f.controller, 0, 48, 12, -1);
    notes.stopTimer(); // ticks are driven by hand below
    ShownOnScreen shown(notes, 480, 36);
    // Waits up to 3000 ms for the row's first paint on screen.
    ASSERT_TRUE(pumpUntil([&] { return notes.paints > 0; }, 3000));
    notes.timerCallback(); // takes in the lowest note

    // pumpUntilSteady gives the count once it stops changing; five ticks with nothing new must not
    // add to it.
    const int settled = pumpUntilSteady([&] { return notes.paints; });
    for (int i = 0; i < 5; ++i)
    {
        notes.timerCallback();
        pumpFor(20);
    }
    EXPECT_EQ(notes.paints, settled);

    // Note 45 lights button 5, which must repaint; the next tick with the same note must not.
    recognisedKeys().noteOn(1, 45, 1.0f);
    notes.timerCallback();
    ASSERT_TRUE(pumpUntil([&] { return notes.paints > settled; }, 3000));
    const int lit = pumpUntilSteady([&] { return notes.paints; });
    notes.timerCallback();
    pumpFor(100);
    EXPECT_EQ(notes.paints, lit);

    // Moving the lowest note relabels the buttons, which repaints although the lit set is
    // unchanged.
    f.controller->setLowestNote(38);
    notes.timerCallback();
    EXPECT_TRUE(pumpUntil([&] { return notes.paints > lit; }, 3000));
}
} // namespace
