/*
 * Runs whole recordings through GuitarRecognitionProcessor4 with recogniseAudio and checks three
 * outputs: the timed messages it returns, the text listing from writeRecognisedMessages, and the
 * MIDI file from recognisedMidiFile. Each test builds its audio with addPluck in a mono vector and
 * copies it into a juce::AudioBuffer. The audio is fed at 44.1 kHz in blocks of 256 or 1000
 * samples. Every run gets a fresh recogniser built as (10, 44100), so two runs can be compared
 * message for message.
 */
#include "GuitarAudioFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace
{
using namespace guitar_audio;

// Joins each message's frame index and description into one string, so one EXPECT_EQ on the
// vectors catches a difference in timing as well as in content.
std::vector<std::string> describeAll(const std::vector<RecognisedMessage>& messages)
{
    std::vector<std::string> out;
    for (const RecognisedMessage& m : messages)
        out.push_back(std::to_string(m.frame) + " " + m.message.getDescription().toStdString());
    return out;
}

TEST(OfflineRecognition, AveragesTheFirstTwoChannelsAndIgnoresTheRest)
{
    std::vector<float> mono(44100, 0.0f);
    addPluck(mono, 44100.0, 0.1, 50, 0.05, 0.6);

    juce::AudioBuffer<float> reference(1, (int)mono.size());
    reference.copyFrom(0, 0, mono.data(), (int)mono.size());
    GuitarRecognitionProcessor4 a(10, 44100);
    const auto expected = recogniseAudio(a, reference, 44100.0, 256);
    ASSERT_FALSE(expected.empty());

    // Twice the level on the left, silence on the right, loud noise on a third channel.
    juce::AudioBuffer<float> stereo(3, (int)mono.size());
    stereo.clear();
    // Gain 2 on channel 0 and zero on channel 1 make the mean of the first two channels equal the
    // mono reference sample for sample: (2x + 0) / 2 = x.
    stereo.copyFrom(0, 0, mono.data(), (int)mono.size(), 2.0f);
    // A fixed seed keeps the noise on channel 2 the same on every run; if that channel were mixed
    // in, the messages would differ from the reference.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (int i = 0; i < stereo.getNumSamples(); ++i)
        stereo.setSample(2, i, noise(random));
    // A second recogniser is used so that no state left in a by the reference run reaches this
    // one.
    GuitarRecognitionProcessor4 b(10, 44100);
    EXPECT_EQ(describeAll(recogniseAudio(b, stereo, 44100.0, 256)), describeAll(expected));
}

TEST(OfflineRecognition, ListingAndMidiFileCarryTheTimeInMilliseconds)
{
    std::vector<float> mono(44100, 0.0f);
    addPluck(mono, 44100.0, 0.2, 57, 0.05, 0.7);
    juce::AudioBuffer<float> audio(1, (int)mono.size());
    audio.copyFrom(0, 0, mono.data(), (int)mono.size());
    GuitarRecognitionProcessor4 r(10, 44100);
    const auto messages = recogniseAudio(r, audio, 44100.0, 256);

    std::vector<const RecognisedMessage*> notes;
    for (const RecognisedMessage& m : messages)
        if (m.message.isNoteOnOrOff())
            notes.push_back(&m);
    // One pluck must give exactly one note on and one note off.
    ASSERT_EQ(notes.size(), 2u);
    // The pluck starts at 0.2 s, which is 200 ms; the upper bound allows up to 60 ms of detection
    // delay.
    EXPECT_GT(notes[0]->timeMs, 200.0);
    EXPECT_LT(notes[0]->timeMs, 260.0);

    juce::MemoryOutputStream text;
    ASSERT_TRUE(writeRecognisedMessages(messages, text));
    const juce::String listing = text.toString();
    // The listing has one line per message; trimEnd removes the final newline so that no empty
    // line is counted.
    EXPECT_EQ(juce::StringArray::fromLines(listing.trimEnd()).size(), (int)messages.size());
    // MIDI 57 is A3, as the Tuning list counts (40 is E2, 60 is C4).
    EXPECT_TRUE(listing.contains(juce::String(notes[0]->timeMs, 2) + "\tNote on A3 Velocity "));
    EXPECT_TRUE(listing.contains("\tNote off A3 Velocity "));
    // Controller 120 must appear by its number, not under JUCE's channel-mode name, which the next
    // check rules out.
    EXPECT_TRUE(listing.contains("\tController 120: ")) << "loudness is listed as the controller it is";
    EXPECT_FALSE(listing.contains("All sound off"));

    juce::MemoryOutputStream stream;
    // Bend range 12 semitones; the pitch-bend messages are not examined in this test.
    ASSERT_TRUE(recognisedMidiFile(messages, 12).writeTo(stream));
    juce::MemoryInputStream in(stream.getData(), stream.getDataSize(), false);
    juce::MidiFile file;
    ASSERT_TRUE(file.readFrom(in));
    ASSERT_EQ(file.getNumTracks(), 1);
    // With 1000 as the file's time format, converting to seconds below must bring the note on back
    // within 1 ms of timeMs.
    EXPECT_EQ(file.getTimeFormat(), 1000);
    file.convertTimestampTicksToSeconds();
    int found = 0;
    for (const auto* event : *file.getTrack(0))
        if (event->message.isNoteOn())
        {
            ++found;
            EXPECT_EQ(event->message.getNoteNumber(), 57);
            EXPECT_NEAR(event->message.getTimeStamp() * 1000.0, notes[0]->timeMs, 1.0);
        }
    EXPECT_EQ(found, 1);
}

// The file holds what the player sends: bends at the set range, and none of the recogniser's loudness
// and brightness controllers, which other programs read as All Sound Off and Reset All Controllers.
TEST(OfflineRecognition, MidiFileHoldsWhatThePlayerSends)
{
    std::vector<float> mono(2 * 44100, 0.0f);
    addPluck(mono, 44100.0, 0.2, 57, 0.05, 1.6, 1.0, 0.6);
    juce::AudioBuffer<float> audio(1, (int)mono.size());
    audio.copyFrom(0, 0, mono.data(), (int)mono.size());
    GuitarRecognitionProcessor4 r(10, 44100);
    const auto messages = recogniseAudio(r, audio, 44100.0, 256);

    std::vector<double> recognisedBends; // semitones
    int loudness = 0;
    for (const RecognisedMessage& m : messages)
    {
        if (m.message.isPitchWheel())
            recognisedBends.push_back((m.message.getPitchWheelValue() - 8192) / 8192.0 * 12.0);
        // Counts controllers 120 and 121 so the loop below can show they are all dropped from the
        // file.
        loudness += m.message.isControllerOfType(120) || m.message.isControllerOfType(121);
    }
    ASSERT_FALSE(recognisedBends.empty());
    ASSERT_GT(loudness, 0);

    // Range 0 must drop every bend; 2 and 12 must keep one bend for each recognised bend, rescaled
    // to the range.
    for (int range : {0, 2, 12})
    {
        SCOPED_TRACE(range);
        const auto file = recognisedMidiFile(messages, range);
        std::vector<double> bends;
        int notes = 0;
        for (const auto* event : *file.getTrack(0))
        {
            const auto& m = event->message;
            EXPECT_FALSE(m.isController() && m.getControllerNumber() >= 120) << m.getDescription();
            notes += m.isNoteOnOrOff();
            if (m.isPitchWheel())
                bends.push_back((m.getPitchWheelValue() - 8192) / 8192.0 * range);
        }
        EXPECT_EQ(notes, 2);
        if (range == 0)
        {
            EXPECT_TRUE(bends.empty());
            continue;
        }
        ASSERT_EQ(bends.size(), recognisedBends.size());
        for (size_t i = 0; i < bends.size(); ++i)
            EXPECT_NEAR(bends[i], juce::jlimit(-range * 0.9999, range * 0.9999, recognisedBends[i]), 0.01);
    }
}
// A recording that stops while notes sound: the messages, the listing and the file end each note, at the
// end of the audio and not before its start.
TEST(OfflineRecognition, NotesSoundingAtTheEndOfTheRecordingEndThere)
{
    struct Case
    {
        const char* name;
        std::vector<int> notes;
        bool singleChannel;
    };
    // One note on one channel, three notes on one channel, and three notes on a channel each, so
    // that ends are checked per channel as well as per note.
    const Case cases[] = {{"a pluck", {57}, true},
                          {"a chord", {45, 52, 57}, true},
                          {"a chord, a channel each", {45, 52, 57}, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<float> mono(44100, 0.0f);
        for (int note : c.notes)
            addPluck(mono, 44100.0, 0.5, note, 0.05);
        juce::AudioBuffer<float> audio(1, (int)mono.size());
        audio.copyFrom(0, 0, mono.data(), (int)mono.size());
        GuitarRecognitionProcessor4 r(10, 44100);
        r.setSingleChannel(c.singleChannel);
        // Blocks of 1000 samples do not divide 44100, so the recording ends with a partial block
        // of 100 samples.
        const auto messages = recogniseAudio(r, audio, 44100.0, 1000);

        // Keyed by channel and note, so the same note on two channels is tracked separately.
        std::map<std::pair<int, int>, double> sounding; // channel and note: since when
        int ended = 0;
        for (const RecognisedMessage& m : messages)
        {
            const std::pair<int, int> key{m.message.getChannel(), m.message.getNoteNumber()};
            if (m.message.isNoteOn())
                sounding[key] = m.timeMs;
            else if (m.message.isNoteOff() && sounding.count(key) > 0)
            {
                // 44100 samples at 44100 Hz end at exactly 1000 ms.
                EXPECT_DOUBLE_EQ(m.timeMs, 1000.0) << "only the end of the audio ends these notes";
                EXPECT_GE(m.timeMs, sounding[key]);
                sounding.erase(key);
                ++ended;
            }
        }
        // Every note on has been ended, and by exactly one note off each.
        EXPECT_TRUE(sounding.empty());
        EXPECT_EQ(ended, (int)c.notes.size());

        juce::MemoryOutputStream text;
        ASSERT_TRUE(writeRecognisedMessages(messages, text));
        // The ends come last (a bend left off centre is centred after them).
        const auto lines = juce::StringArray::fromLines(text.toString().trimEnd());
        // The last line of the listing must carry the end time, so no message is listed after the
        // ends.
        EXPECT_TRUE(lines.strings.getLast().startsWith("1000.00\t")) << lines.strings.getLast();
        EXPECT_TRUE(text.toString().contains("1000.00\tNote off"));

        const auto file = recognisedMidiFile(messages, 2);
        int matched = 0;
        for (const auto* event : *file.getTrack(0))
            if (event->message.isNoteOn())
            {
                // Every note on in the file must be paired with a note off; the time is read
                // unconverted, as recognisedMidiFile stores it.
                ASSERT_NE(event->noteOffObject, nullptr) << event->message.getDescription();
                EXPECT_EQ(event->noteOffObject->message.getTimeStamp(), 1000.0);
                ++matched;
            }
        EXPECT_EQ(matched, (int)c.notes.size());
    }
}

// A recording that stops while a note is bent: every channel whose bend moved is centred at the end of the
// audio, in the messages and in the file, so that the next note played on that channel is not bent.
TEST(OfflineRecognition, BendsLeftOffCentreAtTheEndAreCentredThere)
{
    for (const bool singleChannel : {true, false})
    {
        SCOPED_TRACE(singleChannel ? "one channel" : "a channel each");
        // 1.5 s, so every end-of-audio message falls at 1500 ms.
        std::vector<float> mono(44100 * 3 / 2, 0.0f);
        addPluck(mono, 44100.0, 0.1, 57, 0.1, -1.0, 1.0, 0.4); // up a semitone from 0.4 s to the end
        juce::AudioBuffer<float> audio(1, (int)mono.size());
        audio.copyFrom(0, 0, mono.data(), (int)mono.size());
        GuitarRecognitionProcessor4 r(10, 44100);
        r.setSingleChannel(singleChannel);
        const auto messages = recogniseAudio(r, audio, 44100.0, 256);

        std::map<int, const RecognisedMessage*> lastBend;
        bool bent = false;
        for (const RecognisedMessage& m : messages)
            if (m.message.isPitchWheel())
            {
                // 8500 is 308 above the centre 8192, a clear upward bend rather than rounding
                // noise around centre.
                bent = bent || m.message.getPitchWheelValue() > 8500;
                // Keeps only the latest wheel message on each channel; that message must be the
                // centring one.
                lastBend[m.message.getChannel()] = &m;
            }
        ASSERT_TRUE(bent) << "the recording is heard bent";
        for (const auto& [channel, bend] : lastBend)
        {
            SCOPED_TRACE(channel);
            EXPECT_EQ(bend->message.getPitchWheelValue(), 8192);
            EXPECT_DOUBLE_EQ(bend->timeMs, 1500.0);
        }

        std::map<int, int> fileWheel;
        const auto file = recognisedMidiFile(messages, 2);
        for (const auto* event : *file.getTrack(0))
            if (event->message.isPitchWheel())
                fileWheel[event->message.getChannel()] = event->message.getPitchWheelValue();
        // The file carries wheel messages on the same channels as the recognised messages, and the
        // last one on each channel is centred.
        EXPECT_EQ(fileWheel.size(), lastBend.size());
        for (const auto& [channel, wheel] : fileWheel)
            EXPECT_EQ(wheel, 8192) << "channel " << channel;
    }
}
} // namespace
