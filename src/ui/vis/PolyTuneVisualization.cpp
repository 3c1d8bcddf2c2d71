/*
 * Turns the controller's analysed note frames into tuner dials. While the view is visible, a 20 ms
 * timer drains the frame ring through takeFrames, which stores a median pitch per active MIDI
 * note, eases the smoothed pitch toward it and keeps a lone note's pitch for the large dial.
 * getDials lays out the dials from the newest frame, and paint draws each one through paintDial.
 */
#include "ui/vis/PolyTuneVisualization.h"

#include "app/TonverraInterface.h"
#include "dsp/DspHelpers.h"
#include "ui/main/PanelServices.h"
#include "ui/toolkit/TNFonts.h"

#include <cmath>

namespace
{
const char* const noteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
// How many of the newest ring entries the median covers.
constexpr int pitchEstimateEntries = 16;
// Records younger than this take their raw estimate as is, so a new note starts at its reading
// instead of gliding in from an older value.
constexpr int framesBeforeSmoothing = 10;

// The double modulo keeps negative notes in range: -1 gives 11, which is B.
juce::String nameOf(int note)
{
    return noteNames[((note % 12) + 12) % 12];
}

// The median of the newest entries of the record's pitch ring.
float estimatePitch(const NoteRecord& record)
{
    float newest[pitchEstimateEntries];
    // Adding twice ringSize keeps the index non-negative when j passes ringIndex, so the walk
    // wraps around to the ring's end.
    for (int j = 0; j < pitchEstimateEntries; ++j)
        newest[j] =
            record.pitchRing[(record.ringIndex - j + NoteRecord::ringSize * 2) % NoteRecord::ringSize];
    return median(newest, pitchEstimateEntries);
}
} // namespace

PolyTuneVisualization::PolyTuneVisualization(TonverraInterface& owner)
    : TNComponent(PanelServices::archiveOf(&owner)), controller(owner)
{
    addComponentListener(this);
}

PolyTuneVisualization::~PolyTuneVisualization()
{
    removeComponentListener(this);
}

float PolyTuneVisualization::smoothPitch(float a, float b)
{
    if (!std::isfinite(a) || !std::isfinite(b))
        return a;
    // Whole octaves at once: stepping by 12 would never end for a far-off estimate.
    const float d = b - a;
    if (d < 0.0f || d > 12.0f)
    {
        const float r = std::fmod(d, 12.0f);
        b = a + (r < 0.0f ? r + 12.0f : r);
    }
    // Example: a = 60, b = 35.5 gives d = -24.5 and r = -0.5, so b becomes 71.5; 59.5 lies nearer
    // to a, so the result is 0.9 · 60 + 0.1 · 59.5 = 59.95.
    const float chosen = std::abs(b - a) > std::abs(b - 12.0f - a) ? b - 12.0f : b;
    return 0.9f * a + 0.1f * chosen;
}

void PolyTuneVisualization::componentVisibilityChanged(juce::Component&)
{
    if (isVisible())
    {
        std::fill(std::begin(rawPitch), std::end(rawPitch), 0.0f);
        std::fill(std::begin(smoothedPitch), std::end(smoothedPitch), 0.0f);
        startTimer(20);
    }
    else
    {
        stopTimer();
        repaint();
    }
}

void PolyTuneVisualization::takeFrames()
{
    bool taken = false;
    // lastFrame ends as the newest frame, which getDials reads, and currentNotes lists only that
    // frame's notes.
    while (controller.getFrameRing().pop(lastFrame))
    {
        taken = true;
        currentNotes.clear();
        for (const auto& record : lastFrame.notes)
        {
            if (!record.active || record.note < 0 || record.note > 127)
                continue;
            currentNotes.push_back(record.note);
            rawPitch[record.note] = estimatePitch(record);
            if (record.frames < framesBeforeSmoothing)
                smoothedPitch[record.note] = rawPitch[record.note];
        }
    }
    // This runs once per tick however many frames arrived, so each 20 ms tick closes 10 % of the
    // gap, about 90 % after 22 ticks.
    for (int note : currentNotes)
        smoothedPitch[note] = smoothPitch(smoothedPitch[note], rawPitch[note]);
    if (currentNotes.size() == 1)
        displayPitch = smoothedPitch[currentNotes.front()];
    // When notes stop, previousNotes still holds them, so one more repaint shows the silent dial.
    if (taken && !previousNotes.empty())
        repaint();
    previousNotes = currentNotes;
}

void PolyTuneVisualization::timerCallback()
{
    if (active && isVisible())
        takeFrames();
}

std::vector<PolyTuneVisualization::Dial> PolyTuneVisualization::getDials() const
{
    const int w = getWidth(), h = getHeight();
    constexpr int margin = 4;
    if (currentNotes.size() <= 1 || !active)
    {
        // The centre lies below the view, so the top of a large dial shows; low enough that its pointer
        // stays in view however low the view is.
        constexpr int large = 160;
        // Example: h = 100 gives cy = 169, with the rim at 9 and the pointer tip at 4; h = 300
        // gives cy = 399.
        const int cy = juce::jmax((int)(1.33 * h), large + pointerRise + margin);
        return {{w / 2, cy, large, displayPitch, currentNotes.empty() || !active, !active}};
    }
    std::vector<std::pair<int, int>> sounding; // (string, note)
    for (int s = 0; s <= 5; ++s)
        for (const auto& record : lastFrame.notes)
            if (record.active && record.stringIndex == s && record.note >= 0 && record.note < 128)
                sounding.emplace_back(s, record.note);
    std::vector<Dial> dials;
    if (sounding.empty())
        return dials;
    const int cell = w / (int)sounding.size();
    // Example: w = 300 with three strings and h = 80 gives a cell of 100 and limits of 46 and 33,
    // so r = 33, centred at y 42.
    const int r = juce::jmax(1, juce::jmin(48, cell / 2 - margin, (h - pointerRise) / 2 - margin));
    for (size_t i = 0; i < sounding.size(); ++i)
        dials.push_back(
            {cell * (int)i + cell / 2, (h + pointerRise) / 2, r, smoothedPitch[sounding[i].second], false});
    return dials;
}

void PolyTuneVisualization::paint(juce::Graphics& g)
{
    for (const auto& dial : getDials())
        paintDial(g, dial);
    // Switched off: greyed like the waveform, so that nothing on it reads as a live reading.
    if (!active)
        g.fillAll(juce::Colour(0xff555555).withAlpha(0.5f));
}

void PolyTuneVisualization::paintDial(juce::Graphics& g, const Dial& dial)
{
    const int cx = dial.cx, cy = dial.cy, r = dial.r;
    float p = dial.pitch;
    const float alpha = dial.dimmed ? 0.5f : 1.0f;
    if (!std::isfinite(p))
        p = 0.0f;
    // Negative pitches are raised by whole octaves, so their pitch class stays the same.
    while (p < 0.0f)
        p += 12.0f;

    const float x = (float)cx, y = (float)cy, radius = (float)r;
    const juce::Rectangle<float> face(x - radius, y - radius, 2.0f * radius, 2.0f * radius);
    g.setColour(juce::Colour(0xfff5f5dc).withMultipliedAlpha(alpha));
    g.fillEllipse(face);
    g.setColour(juce::Colour(0xff808080).withMultipliedAlpha(alpha));
    g.drawEllipse(face, 3.0f);
    g.setColour(juce::Colour(0xff555555).withMultipliedAlpha(alpha));
    g.fillEllipse(x - 0.1f * radius, y - 0.1f * radius, 0.2f * radius, 0.2f * radius);
    if (dial.blank)
        return;

    const int nearest = (int)std::floor(p + 0.5f);
    const float deviation = p - (float)nearest;
    // One semitone turns the scale by a twelfth of a turn, the sixth used below, so neighbouring
    // marks sit 30° apart; a deviation of +0.25 gives an angle of -7.5°.
    const float angle = -deviation / 12.0f * juce::MathConstants<float>::twoPi;
    const float sixth = juce::MathConstants<float>::pi / 6.0f;

    g.setFont(bebasFont(clampFontHeight((float)(r / 3))));
    const auto labelBox = dial.getNameBox();
    struct Mark
    {
        float rotation;
        int offset;
        float inner, width;
    };
    const Mark marks[] = {{angle, 0, 0.8f, 3.0f},
                          {angle + sixth, 1, 0.9f, 1.0f},
                          {angle - sixth, 11, 0.9f, 1.0f},
                          {angle + 2.0f * sixth, 2, 0.9f, 1.0f},
                          {angle - 2.0f * sixth, 10, 0.9f, 1.0f}};
    const auto ink = juce::Colour(0xff000000).withMultipliedAlpha(alpha);
    for (const auto& mark : marks)
    {
        // Restores the transform after each mark, so the rotations do not add up.
        juce::Graphics::ScopedSaveState turned(g);
        g.addTransform(juce::AffineTransform::rotation(mark.rotation, x, y));
        g.setColour(ink);
        g.drawLine(x, y - radius, x, y - mark.inner * radius, mark.width);
        // Offsets 11 and 10 name the notes below the nearest one, because nameOf wraps; only dials
        // with a radius over 100, such as the large one, label their neighbours.
        if (mark.offset == 0 || r > 100)
            g.drawText(nameOf(nearest + mark.offset), labelBox, juce::Justification::centred, false);
    }

    // Green within 0.1 semitone of the nearest note, otherwise a darker light green.
    const auto pointer =
        (std::abs(deviation) <= 0.1f ? juce::Colour(0xff008000) : juce::Colour(0xff90ee90).darker(0.4f))
            .withAlpha(0.5f);
    g.setColour(pointer);
    const float rise = (float)pointerRise;
    g.drawLine(x - 5.0f, y - radius - rise, x, y - 0.9f * radius, 2.0f);
    g.drawLine(x + 5.0f, y - radius - rise, x, y - 0.9f * radius, 2.0f);
}
