#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// JUCE's GUI, initialised once per test process and kept until it exits, so that every test may make
// components, fonts and images. Tests that need a real window carry the CTest label "display" and run
// with DISPLAY set; the rest run headless.
class GuiTest : public ::testing::Test
{
public:
    static void SetUpTestSuite();

    // Runs the message loop until the predicate holds or the deadline passes; true when it held.
    static bool pumpUntil(const std::function<bool()>& predicate, int timeoutMs);
    // Runs the message loop for this long.
    static void pumpFor(int milliseconds);
    // Runs the message loop until the count has not moved for quietMs (or timeoutMs passes) and
    // returns it: late expose events of a busy display settle before a test counts repaints.
    static int pumpUntilSteady(const std::function<int()>& count, int quietMs = 300, int timeoutMs = 5000);

    // build/artefacts (created on demand).
    static juce::File artefactsFolder();
    // Writes image as build/artefacts/screens/<test suite>.<test name><suffix>.png and returns the file.
    static juce::File writeSnapshot(const juce::Image& image, const juce::String& suffix = {});
    // The component rendered at the given scale, with its children, on an opaque backdrop.
    static juce::Image snapshot(juce::Component& component, float scale = 1.0f,
                                juce::Colour backdrop = juce::Colour(0xffc8c8c8));

    static bool hasDisplay();
};

// A pixel at logical position (x, y) of a snapshot taken at the given scale.
juce::Colour probe(const juce::Image& image, int x, int y, float scale = 1.0f);

// True when two colours differ by at most tolerance in each channel.
bool closeColours(juce::Colour a, juce::Colour b, int tolerance = 8);

// Whether a list box's text reads as its neighbour box's does: in letters as high, on one line, and whole,
// or else cut short with the whole text in the hint line. Empty when it does, else what is wrong.
juce::String comboReadsLike(juce::ComboBox& box, juce::ComboBox& neighbour);

// The contrast ratio of two colours, as the web's accessibility guidelines define it (1 to 21).
double contrast(juce::Colour a, juce::Colour b);
