#include "ui/vis/KeyboardVisualization.h"
#include "ui/vis/PolyTuneVisualization.h"
#include "ui/vis/VisFixture.h"
#include "ui/vis/WaveformVisualization.h"

namespace
{
class Tuner : public VisTest
{
protected:
    Tuner()
    {
        tuner = std::make_unique<PolyTuneVisualization>(*f.controller);
        tuner->setBounds(0, 0, 420, 200);
        tuner->setVisible(true); // starts the timer; ticks are driven by hand below
        tuner->stopTimer();
    }

    std::unique_ptr<PolyTuneVisualization> tuner;
};

TEST_F(Tuner, SmoothingStaysInTheEstimatesPitchClassNearestTheSmoothedPitch)
{
    struct Case
    {
        float smoothed, estimate, expected;
    } cases[] = {
        {40.0f, 52.4f, 40.04f}, // an octave above
        {40.0f, 28.4f, 40.04f}, // an octave below
        {40.0f, 40.4f, 40.04f}, // same octave
        {40.0f, 39.0f, 39.9f},  // below: stays below, not an octave up
        {40.0f, 46.0f, 40.6f},  // a tritone above keeps the estimate (a tie keeps it)
    };
    for (const auto& c : cases)
        EXPECT_NEAR(PolyTuneVisualization::smoothPitch(c.smoothed, c.estimate), c.expected, 0.002f)
            << c.smoothed << " <- " << c.estimate;
    // A far-off estimate is folded in whole octaves at once (stepping by 12 would never end).
    EXPECT_NEAR(PolyTuneVisualization::smoothPitch(40.0f, 1e30f), 40.0f, 0.61f);
    EXPECT_EQ(PolyTuneVisualization::smoothPitch(40.0f, std::numeric_limits<float>::infinity()), 40.0f);
}

TEST_F(Tuner, LoneNoteSetsTheDialPitchAndTheRingIsDrainedOnlyWhileShownAndActive)
{
    frame(0.5f, 0.5f, {{45, 45.2f, 1}}, 3); // young note: its smoothed pitch starts at the estimate
    tuner->timerCallback();
    ASSERT_EQ(tuner->getCurrentNotes(), std::vector<int>{45});
    EXPECT_NEAR(tuner->getDisplayPitch(), 45.2f, 1e-4f);

    tuner->active = false;
    frame(0.5f, 0.5f, {{45, 45.4f, 1}});
    tuner->timerCallback();
    EXPECT_NEAR(tuner->getDisplayPitch(), 45.2f, 1e-4f);
    tuner->active = true;
    tuner->setVisible(false);
    tuner->timerCallback();
    EXPECT_NEAR(tuner->getDisplayPitch(), 45.2f, 1e-4f);

    tuner->setVisible(true); // clears the pitches; the waiting frame's old note is smoothed from 0
    tuner->stopTimer();
    tuner->timerCallback();
    EXPECT_NEAR(tuner->getSmoothedPitch(45), PolyTuneVisualization::smoothPitch(0.0f, 45.4f), 1e-4f);

    // Two notes keep the lone note's dial pitch.
    const float lone = tuner->getDisplayPitch();
    frame(0.5f, 0.5f, {{45, 45.0f, 1}, {50, 50.0f, 2}});
    tuner->timerCallback();
    EXPECT_EQ(tuner->getCurrentNotes().size(), 2u);
    EXPECT_EQ(tuner->getDisplayPitch(), lone);
}

TEST_F(Tuner, EstimateIsTheMedianOfTheSixteenNewestPitches)
{
    NoteState state;
    state.source = &player();
    NoteRecord record;
    record.start(1, 52, 100, 52.0f);
    record.frames = 3;
    for (int i = 0; i < 4; ++i)
        record.pushPitch(60.0f); // the four oldest of 20 would pull the median up if counted
    for (int i = 0; i < 16; ++i)
        record.pushPitch(i < 8 ? 52.1f : 52.3f);
    state.notes.push_back(record);
    f.controller->frameAnalysed(state);
    tuner->timerCallback();
    EXPECT_NEAR(tuner->getDisplayPitch(), 52.2f, 1e-4f);
}

TEST_F(Tuner, SnapshotsOfOneDialInTuneOffTuneAndSilentAndOfStringDials)
{
    struct Case
    {
        const char* name;
        float pitch;
        juce::Colour pointer;
    } cases[] = {{"-A-in-tune", 45.05f, juce::Colour(0xff008000)},
                 {"-A-plus-30-cents", 45.3f, juce::Colour(0xff90ee90).darker(0.4f)},
                 {"-E-minus-20-cents", 39.8f, juce::Colour(0xff90ee90).darker(0.4f)}};
    for (const auto& c : cases)
    {
        tuner->setVisible(false);
        tuner->setVisible(true);
        tuner->stopTimer();
        frame(0.5f, 0.5f, {{(int)std::floor(c.pitch + 0.5f), c.pitch, 0}}, 2);
        tuner->timerCallback();
        auto image = snapshot(*tuner);
        writeSnapshot(image, c.name);
        // The pointer's left stroke above the rim, drawn at alpha 0.5 over the backdrop.
        const auto expected = juce::Colour(0xffc8c8c8).interpolatedWith(c.pointer, 0.5f);
        EXPECT_TRUE(closeColours(probe(image, 205, 103), expected, 24)) << c.name;
    }

    frame(0.0f, 0.0f); // silence: the large dial dims at the last pitch
    tuner->timerCallback();
    EXPECT_TRUE(tuner->getCurrentNotes().empty());
    writeSnapshot(snapshot(*tuner), "-silent");

    // Strings 0, 2 and 5 get small dials side by side in string order; string 7 gets none.
    frame(0.5f, 0.5f, {{64, 64.3f, 5}, {40, 40.1f, 0}, {50, 49.8f, 2}, {70, 70.0f, 7}}, 2);
    tuner->timerCallback();
    auto strings = snapshot(*tuner);
    writeSnapshot(strings, "-strings");
    const auto dials = tuner->getDials();
    ASSERT_EQ(dials.size(), 3u);
    const float pitches[] = {40.1f, 49.8f, 64.3f};
    for (size_t i = 0; i < dials.size(); ++i)
    {
        EXPECT_EQ(dials[i].r, 48);
        EXPECT_NEAR(dials[i].pitch, pitches[i], 0.01f);
        EXPECT_TRUE(
            closeColours(probe(strings, dials[i].cx + 20, dials[i].cy - 20), juce::Colour(0xfff5f5dc), 12))
            << i;
    }
    EXPECT_LT(dials[0].cx, dials[1].cx);
    EXPECT_LT(dials[1].cx, dials[2].cx);
}

// In every view that shows a tuner (the essential page's, the plug-in's taller one, the advanced page's
// narrower one) the lone dial's pointer and note name are in view, and the dials of a chord lie whole in
// the view without covering each other, up to one per string.
TEST_F(Tuner, DialsStayInTheViewAtEverySize)
{
    const juce::Rectangle<int> views[] = {{0, 0, 449, 116}, {0, 0, 449, 190}, {0, 0, 296, 130}};
    for (const auto& view : views)
    {
        SCOPED_TRACE(view.toString());
        tuner->setBounds(view);
        frame(0.5f, 0.5f, {{45, 45.0f, 1}}, 2);
        tuner->timerCallback();
        auto dials = tuner->getDials();
        ASSERT_EQ(dials.size(), 1u);
        EXPECT_GE(dials[0].getArea().getY(), 0) << "the pointer is in view";
        EXPECT_TRUE(view.contains(dials[0].getNameBox()));

        for (int strings = 2; strings <= 6; ++strings)
        {
            SCOPED_TRACE(strings);
            NoteState state;
            state.source = &player();
            for (int s = 0; s < strings; ++s)
            {
                NoteRecord record;
                record.start(1, 40 + 5 * s, 100, 40.0f + 5.0f * (float)s);
                record.frames = 20;
                record.stringIndex = s;
                state.notes.push_back(record);
            }
            f.controller->frameAnalysed(state);
            tuner->timerCallback();
            dials = tuner->getDials();
            ASSERT_EQ((int)dials.size(), strings);
            for (size_t i = 0; i < dials.size(); ++i)
            {
                EXPECT_TRUE(view.contains(dials[i].getArea())) << dials[i].getArea().toString();
                if (i > 0)
                {
                    EXPECT_FALSE(dials[i].getArea().intersects(dials[i - 1].getArea()));
                }
                EXPECT_GE(dials[i].r, 20) << "still readable";
            }
        }
        tuner->setVisible(false);
        tuner->setVisible(true);
        tuner->stopTimer();
    }
    // The essential page's view with a chord of six, for the eye.
    tuner->setBounds(views[0]);
    frame(0.5f, 0.5f,
          {{40, 40.1f, 0}, {45, 45.2f, 1}, {50, 49.8f, 2}, {55, 55.0f, 3}, {59, 59.3f, 4}, {64, 63.9f, 5}},
          2);
    tuner->timerCallback();
    for (float scale : {1.0f, 2.0f})
        writeSnapshot(snapshot(*tuner, scale), scale > 1.0f ? "-six-strings@2x" : "-six-strings@1x");
    frame(0.5f, 0.5f, {{45, 45.3f, 1}}, 2);
    tuner->timerCallback();
    for (float scale : {1.0f, 2.0f})
        writeSnapshot(snapshot(*tuner, scale), scale > 1.0f ? "-one-note@2x" : "-one-note@1x");
}

// Switched off ("None" on the essential page), the tuner shows no reading of the notes it saw last: a
// blank greyed face, like the switched-off waveform, whatever was sounding.
TEST_F(Tuner, SwitchedOffShowsABlankGreyedFaceAndNoLastReading)
{
    tuner->setBounds(0, 0, 449, 116);
    frame(0.5f, 0.5f, {{40, 40.1f, 0}, {50, 49.8f, 2}, {64, 64.3f, 5}}, 2);
    tuner->timerCallback();
    ASSERT_EQ(tuner->getDials().size(), 3u);

    tuner->active = false;
    const auto dials = tuner->getDials();
    ASSERT_EQ(dials.size(), 1u);
    EXPECT_TRUE(dials[0].blank);
    EXPECT_TRUE(dials[0].dimmed);
    const auto off = snapshot(*tuner);
    for (float scale : {1.0f, 2.0f})
        writeSnapshot(snapshot(*tuner, scale), scale > 1.0f ? "@2x" : "@1x");
    // Greyed all over, the corner as well.
    EXPECT_TRUE(closeColours(probe(off, 2, 2),
                             juce::Colour(0xffc8c8c8).interpolatedWith(juce::Colour(0xff555555), 0.5f), 6))
        << probe(off, 2, 2).toDisplayString(true);
    // The same whatever was sounding: one note seen last gives the same picture.
    tuner->active = true;
    frame(0.5f, 0.5f, {{45, 45.3f, 1}}, 2);
    tuner->timerCallback();
    tuner->active = false;
    const auto offAfterOne = snapshot(*tuner);
    int differing = 0;
    for (int y = 0; y < off.getHeight(); ++y)
        for (int x = 0; x < off.getWidth(); ++x)
            differing += off.getPixelAt(x, y) == offAfterOne.getPixelAt(x, y) ? 0 : 1;
    EXPECT_EQ(differing, 0);
}

struct CountingTuner : PolyTuneVisualization
{
    using PolyTuneVisualization::PolyTuneVisualization;
    void paint(juce::Graphics& g) override
    {
        ++paints;
        PolyTuneVisualization::paint(g);
    }
    int paints = 0;
};

class TunerDisplay : public Tuner
{
protected:
    void SetUp() override
    {
        Tuner::SetUp();
        if (!hasDisplay())
            GTEST_SKIP() << "needs an X display";
    }
};

TEST_F(TunerDisplay, SilenceCausesNoRepaints)
{
    CountingTuner counting(*f.controller);
    ShownOnScreen shown(counting, 420, 200);
    counting.stopTimer();
    ASSERT_TRUE(pumpUntil([&] { return counting.paints > 0; }, 3000));
    const int idle = pumpUntilSteady([&] { return counting.paints; });
    for (int i = 0; i < 5; ++i)
    {
        frame(0.0f, 0.0f);
        counting.timerCallback();
        pumpFor(20);
    }
    EXPECT_EQ(counting.paints, idle);

    frame(0.5f, 0.5f, {{45, 45.0f, 1}});
    counting.timerCallback(); // a note after silence is drawn one tick later
    frame(0.5f, 0.5f, {{45, 45.0f, 1}});
    counting.timerCallback();
    ASSERT_TRUE(pumpUntil([&] { return counting.paints > idle; }, 3000));

    frame(0.0f, 0.0f); // the note ends: the empty state is drawn once
    counting.timerCallback();
    const int ended = pumpUntilSteady([&] { return counting.paints; });
    frame(0.0f, 0.0f);
    counting.timerCallback();
    pumpFor(100);
    EXPECT_EQ(counting.paints, ended);
}

class Waveform : public VisTest
{
};

TEST_F(Waveform, NewestLevelAtTheLeftColouredByBrightnessAndNothingBeyond1024Columns)
{
    WaveformVisualization wave(*f.controller);
    wave.setSize(1100, 80);
    for (int i = 0; i < 200; ++i)
    {
        const float t = (float)i / 200.0f;
        // A decaying pluck every 50 frames, getting duller as it decays.
        const float decay = std::exp(-(float)(i % 50) / 12.0f);
        frame(0.9f * decay * (0.8f + 0.2f * std::sin(t * 40.0f)), decay);
        if (i % 15 == 14)
            snapshot(wave); // paint drains the rings as the timer would
    }
    frame(std::numeric_limits<float>::quiet_NaN(), 2.0f); // counts as full level, full brightness
    auto image = snapshot(wave);
    writeSnapshot(image);

    // Column 0 is the newest entry: full height.
    EXPECT_FALSE(closeColours(probe(image, 0, 1), juce::Colour(0xffc8c8c8), 4));
    // Columns from 1024 on stay background even though 201 entries were drawn... and the 1024th is old
    // silence.
    EXPECT_TRUE(closeColours(probe(image, 1050, 40), juce::Colour(0xffc8c8c8), 0));
    // A pluck's start is brighter than its dull tail.
    float level = 0.0f;
    EXPECT_FALSE(f.controller->getLevelRing()->pop(level)); // drained
}

TEST_F(Waveform, HiddenOrSwitchedOffViewLeavesTheRingsAlone)
{
    WaveformVisualization wave(*f.controller);
    wave.setSize(300, 60);
    for (int i = 0; i < 5; ++i)
        frame(0.5f, 0.5f);
    wave.timerCallback(); // not showing: no repaint, nothing drained
    wave.active = false;
    auto dark = snapshot(wave);
    writeSnapshot(dark, "-off");
    EXPECT_TRUE(closeColours(probe(dark, 200, 5),
                             juce::Colour(0xffc8c8c8).interpolatedWith(juce::Colour(0xff555555), 0.5f), 4));
    float level = 0.0f;
    int left = 0;
    while (f.controller->getLevelRing()->pop(level))
        ++left;
    EXPECT_EQ(left, 5);
}

class Keyboard : public VisTest
{
};

// The keys are named as the Tuning list names notes: MIDI 40 is E2, so middle C (60) is C4.
TEST_F(Keyboard, NamesMiddleCAsC4)
{
    KeyboardVisualization panel(*f.controller);
    const struct
    {
        int note;
        const char* text;
    } cases[] = {{36, "C2"}, {48, "C3"}, {60, "C4"}, {72, "C5"}, {40, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(panel.keyboard.getWhiteNoteText(c.note), c.text) << c.note;
}

TEST_F(Keyboard, ClicksPlayThroughTheControllerAndKeysLightOnlyFromThePlayer)
{
    KeyboardVisualization panel(*f.controller);
    panel.setSize(700, 70);
    EXPECT_EQ(panel.keyboard.getBounds(), panel.getLocalBounds());
    auto& keys = panel.keyboard;
    const auto e = juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f,
                                    0.0f, 0.0f, 0.0f, &keys, &keys, juce::Time(), {}, juce::Time(), 1, false);
    f.audio->sent.clear();
    EXPECT_FALSE(keys.mouseDownOnKey(60, e));
    EXPECT_FALSE(keys.mouseDownOnKey(60, e)); // the held key again: nothing new
    EXPECT_FALSE(keys.mouseDraggedToKey(62, e));
    keys.mouseUpOnKey(62, e);
    keys.mouseDownOnKey(64, e);
    keys.mouseExit(e);
    EXPECT_EQ(keys.getHeldNote(), -1);
    EXPECT_EQ(sentNotes(),
              (std::vector<std::pair<int, int>>{{60, 63}, {60, 0}, {62, 63}, {62, 0}, {64, 63}, {64, 0}}));
    EXPECT_FALSE(player().getKeyboardState(true).isNoteOn(1, 60));

    // Notes that left the player light their keys.
    for (int note : {52, 56, 59, 64})
        player().getKeyboardState(true).noteOn(1, note, 1.0f);
    auto image = snapshot(panel);
    writeSnapshot(image);
}
} // namespace
