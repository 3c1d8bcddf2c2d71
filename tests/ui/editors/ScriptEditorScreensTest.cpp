#include "ui/IncrementalCanvas.h"
#include "ui/editors/EditorTestSupport.h"

#include "support/LayoutCheck.h"

#include "hosting/VSTHost.h"
#include "instruments/SamplerSynth.h"
#include "ui/editors/LucoderEditorMode.h"
#include "ui/editors/NotewrightExamples.h"
#include "ui/editors/NotewrightMode.h"
#include "ui/editors/ResynthEditorMode.h"
#include "ui/params/VSTEditorViewport.h"

#include <cmath>

namespace
{
// The page area of the desktop window, where the main component shows an editor mode.
constexpr int pageWidth = 952, pageHeight = 594;

class ScriptEditorScreensTest : public EditorTest
{
protected:
    void show(LuaEditorAbstractMode& mode)
    {
        mode.setSize(pageWidth, pageHeight);
        mode.timerCallback();
        pumpFor(150);
        const auto image = snapshot(mode);
        writeSnapshot(image);
        // The script list and the code editor are drawn on white, the page on its grey.
        EXPECT_TRUE(closeColours(probe(image, pageWidth - 130, 200), juce::Colours::white));
        EXPECT_TRUE(closeColours(probe(image, 250, 30), juce::Colour(0xffc8c8c8)));
        EXPECT_EQ(LayoutCheck::describe(LayoutCheck::findings(mode)), juce::String());
    }
};

// Leaving a script for a short one leaves no text of the first in the scroll bar's column, even when the
// window paints before the editor has laid out the new text: neither after a script long enough for a
// scroll bar, nor after one whose line runs to the editor's right edge without one (the starter script
// the editor opens on).
TEST_F(ScriptEditorScreensTest, SwitchingToAShortScriptLeavesNothingInTheScrollBarsColumn)
{
    const juce::String wideLine = "-- " + juce::String::repeatedString("wide text ", 20) + "\n";
    write(userFolder("Notewright/Long.lua"), juce::String::repeatedString(wideLine, 80));
    write(userFolder("Notewright/Wide.lua"), wideLine + "-- short\n");
    write(userFolder("Notewright/Short.lua"), "-- short\n");
    for (const juce::String first : {"Long", "Wide", NotewrightExamples::starterName})
        for (const float scale : {1.0f, 2.0f})
        {
            SCOPED_TRACE(first + " at " + juce::String(scale));
            NotewrightMode mode(nullptr, controller());
            mode.setSize(pageWidth, pageHeight);
            mode.setVisible(true);
            mode.selectRow(mode.indexOfFile(userFolder("Notewright/" + first + ".lua")));
            pumpFor(150);
            const auto name = first.replaceCharacter(' ', '-') + "-" + juce::String((int)scale) + "x";
            writeSnapshot(snapshot(mode, scale), "-" + name + "-before");

            auto* canvas = new IncrementalCanvas(mode, scale);
            mode.setCachedComponentImage(canvas);
            canvas->paintDirtyAreas();
            mode.selectRow(mode.indexOfFile(userFolder("Notewright/Short.lua")));
            canvas->paintDirtyAreas(); // a window may paint before the editor's own update
            pumpFor(150);
            const auto painted = canvas->paintDirtyAreas();
            mode.setCachedComponentImage(nullptr);

            const auto fresh = snapshot(mode, scale);
            const auto& editor = mode.getCodeEditor();
            const auto column =
                (mode.getLocalArea(&editor,
                                   editor.getLocalBounds().removeFromRight(editor.getScrollbarThickness()))
                     .toFloat() *
                 scale)
                    .getSmallestIntegerContainer();
            int stale = 0;
            for (int y = column.getY(); y < column.getBottom(); ++y)
                for (int x = column.getX(); x < column.getRight(); ++x)
                    stale += closeColours(painted.getPixelAt(x, y), fresh.getPixelAt(x, y)) ? 0 : 1;
            // As the window shows it.
            writeSnapshot(painted, "-" + name);
            EXPECT_EQ(stale, 0) << "pixels of the scroll bar's column left from the script before";
        }
}

// The starter script a new Notewright opens on is read whole at the page's size: none of its lines runs
// past the editor's right edge.
TEST_F(ScriptEditorScreensTest, TheStarterScriptsLinesFitTheEditor)
{
    NotewrightMode mode(nullptr, controller());
    mode.setSize(pageWidth, pageHeight);
    mode.setVisible(true);
    mode.selectRow(
        mode.indexOfFile(userFolder("Notewright/" + juce::String(NotewrightExamples::starterName) + ".lua")));
    pumpFor(150);
    const int columns = mode.getCodeEditor().getNumColumnsOnScreen();
    for (const auto& line : juce::StringArray::fromLines(NotewrightExamples::getStarterTemplate()))
        EXPECT_LE(line.length(), columns) << line;
    writeSnapshot(snapshot(mode), "-starter");
    writeSnapshot(snapshot(mode, 2.0f), "-starter@2x");
}

TEST_F(ScriptEditorScreensTest, Notewright)
{
    NotewrightMode mode(nullptr, controller());
    mode.selectRow(mode.indexOfFile(userFolder("Notewright/Arpeggiator.lua")));
    show(mode);
}

// Lists show their items' texts (Scale Filter's root and scale), knobs their values.
TEST_F(ScriptEditorScreensTest, NotewrightInterface)
{
    for (const juce::String script : {"Palm Mute Dynamics", "Scale Filter"})
    {
        NotewrightMode mode(nullptr, controller());
        mode.selectRow(mode.indexOfFile(userFolder("Notewright/" + script + ".lua")));
        mode.getInterfaceButton().setToggleState(true, juce::sendNotificationSync);
        mode.setSize(pageWidth, pageHeight);
        pumpFor(150);
        for (float scale : {1.0f, 2.0f})
            writeSnapshot(snapshot(mode, scale),
                          "-" + script.replaceCharacter(' ', '-') + "-" + juce::String((int)scale) + "x");
        EXPECT_TRUE(mode.getInterfaceView()->isVisible());
    }
}

TEST_F(ScriptEditorScreensTest, Resynth)
{
    write(userFolder("Resynth/Organ.lua"), "-- Every harmonic as recognised, a little brighter.\n"
                                           "Print('Organ ready')\n"
                                           "function OnFrame(notes)\n"
                                           "end\n");
    ResynthEditorMode mode(nullptr, controller(), nullptr);
    pumpUntil([&mode] { return !mode.isBuilding(); }, 30000);
    // A plucked A (110 Hz) fading over the frames, drawn the way the recogniser reports it.
    for (int frame = 0; frame < 300; ++frame)
    {
        NoteState state;
        state.addNote(1, 45, 100);
        for (int h = 1; h <= 11; ++h)
        {
            NoteHarmonic harmonic;
            harmonic.number = h;
            harmonic.frequency = 110.0 * h;
            harmonic.amplitude = 0.04f * std::exp(-frame / 200.0f) / (float)h;
            state.notes.back().harmonics.push_back(harmonic);
        }
        controller().getFrameRing().push(state);
        mode.timerCallback();
    }
    show(mode);
}

TEST_F(ScriptEditorScreensTest, Lucoder)
{
    controller().getPluginHost(true).setProcessor(SamplerSynth::createHostProcessor(new SamplerSynth("Pads")),
                                                  0);
    write(userFolder("Lucoder/Warm Pad.lua"),
          "-- A soft pad: the first eight partials, each spread a little.\n"
          "function OnGenerateSound(f)\n"
          "  math.randomseed(7)\n"
          "  for k = 1, 8 do\n"
          "    Harmonic(k * f, 1 / k, 8 * k)\n"
          "  end\n"
          "end\n");
    LucoderEditorMode mode(nullptr, controller(), controller().getHostedProcessor(true));
    pumpUntil([&mode] { return !mode.isBuilding(); }, 30000);
    show(mode);
}
} // namespace
