#include "GuitarAudioFixture.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using namespace guitar_audio;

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
    stereo.copyFrom(0, 0, mono.data(), (int)mono.size(), 2.0f);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (int i = 0; i < stereo.getNumSamples(); ++i)
        stereo.setSample(2, i, noise(random));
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
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_GT(notes[0]->timeMs, 200.0);
    EXPECT_LT(notes[0]->timeMs, 260.0);

    juce::MemoryOutputStream text;
    ASSERT_TRUE(writeRecognisedMessages(messages, text));
    const juce::String listing = text.toString();
    EXPECT_EQ(juce::StringArray::fromLines(listing.trimEnd()).size(), (int)messages.size());
    EXPECT_TRUE(listing.contains(juce::String(notes[0]->timeMs, 2) + "\tNote on A2"));
    EXPECT_TRUE(listing.contains("\tController 120: ")) << "loudness is listed as the controller it is";
    EXPECT_FALSE(listing.contains("All sound off"));

    juce::MemoryOutputStream stream;
    ASSERT_TRUE(recognisedMidiFile(messages, 12).writeTo(stream));
    juce::MemoryInputStream in(stream.getData(), stream.getDataSize(), false);
    juce::MidiFile file;
    ASSERT_TRUE(file.readFrom(in));
    ASSERT_EQ(file.getNumTracks(), 1);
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
        loudness += m.message.isControllerOfType(120) || m.message.isControllerOfType(121);
    }
    ASSERT_FALSE(recognisedBends.empty());
    ASSERT_GT(loudness, 0);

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
} // namespace
