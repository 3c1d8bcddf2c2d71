/*
 * Tests how JuceAudioSystem runs its clients when the test calls the device callbacks itself on an
 * offline device opened at 44100 Hz. The fixture closes whatever device the system opened and
 * starts it on the offline one, and runBlock feeds one block of known input and garbage-filled
 * output. RecordingClient logs each call, its input, its MIDI and its prepares and releases. The
 * tables and tests check which pass runs each kind of client, how outputs mix, int16 conversion,
 * splitting of long blocks, MIDI order and queue limits, output reference counting, client
 * registration and rate rounding.
 */
#include "audio/JuceAudioSystem.h"

#include "audio/RecordingClient.h"
#include "support/FakeMidiOutputDevice.h"
#include "support/OfflineAudioDevice.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <limits>

namespace
{
using Caps = RecordingClient::Capabilities;
using Call = RecordingClient::Call;

// Drives the audio system's callbacks directly, as its device would.
class AudioSystemBlock : public ::testing::Test
{
protected:
    void SetUp() override
    {
        system = std::make_unique<JuceAudioSystem>(256, nullptr, error);
        // Whatever the machine offers, the blocks here come from the test alone.
        system->getDeviceManager()->closeAudioDevice();
        // The 4096 is only the size the device is opened with; each runBlock passes its own sample
        // count to the callback.
        device.open({}, {}, 44100.0, 4096);
        // Called by hand because the closed device manager no longer starts anything; this sets
        // the 44100 rate that clients are prepared with.
        system->audioDeviceAboutToStart(&device);
    }

    void TearDown() override { system.reset(); }

    // Runs one block; input channel c holds inputValue * (c + 1), outputs start as garbage.
    std::vector<std::vector<float>> runBlock(int numInputs, int numOutputs, int numSamples,
                                             float inputValue = 0.125f)
    {
        // At least one channel each, so the pointer arrays exist even when the callback is told
        // there are zero channels.
        juce::AudioBuffer<float> in(juce::jmax(1, numInputs), numSamples);
        juce::AudioBuffer<float> out(juce::jmax(1, numOutputs), numSamples);
        for (int ch = 0; ch < in.getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill(in.getWritePointer(ch), inputValue * (float)(ch + 1),
                                              numSamples);
        // Prefilling with 9 exposes any channel the system leaves unwritten; every expected output
        // below is a value the system must have written.
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill(out.getWritePointer(ch), 9.0f, numSamples);

        system->audioDeviceIOCallbackWithContext(in.getArrayOfReadPointers(), numInputs,
                                                 out.getArrayOfWritePointers(), numOutputs, numSamples, {});

        std::vector<std::vector<float>> result;
        // Only the channels the callback was told about are returned, so a zero-output block gives
        // an empty result.
        for (int ch = 0; ch < numOutputs; ++ch)
            result.emplace_back(out.getReadPointer(ch), out.getReadPointer(ch) + numSamples);
        return result;
    }

    // An ASSERT here only leaves this helper, so it reports the first bad sample and the calling
    // test goes on.
    static void expectChannel(const std::vector<float>& channel, float value)
    {
        for (size_t i = 0; i < channel.size(); ++i)
            ASSERT_EQ(channel[i], value) << "sample " << i;
    }

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::String error;
    std::unique_ptr<JuceAudioSystem> system;
    OfflineAudioDevice device{"Minimal"};
};

// One table row: a client's capability set, the device's channel counts, the exact calls the
// client must record, and the level expected on each device output channel.
struct PassCase
{
    const char* name;
    Caps caps;
    int numInputs;
    int numOutputs;
    std::vector<Call> calls;
    std::vector<float> outputs; // per device output channel
};

// Names a failing row by its name in gtest output instead of dumping its vectors.
void PrintTo(const PassCase& c, std::ostream* os)
{
    *os << c.name;
}

class AudioSystemPasses : public AudioSystemBlock, public ::testing::WithParamInterface<PassCase>
{
};

TEST_P(AudioSystemPasses, runEachClientInTheRightPassAndMixTheFirstTwoOutputs)
{
    const auto& param = GetParam();
    RecordingClient client(param.caps);
    system->addClient(&client);

    // 1024 samples fit in one piece, so each pass calls the client once; longer blocks are covered
    // further down.
    const auto outputs = runBlock(param.numInputs, param.numOutputs, 1024);

    EXPECT_EQ(client.calls, param.calls);
    for (const auto& call : client.calls)
        EXPECT_EQ(call.numSamples, 1024);
    // Sizes are checked first because the loop indexes both vectors by the same channel.
    ASSERT_EQ(outputs.size(), param.outputs.size());
    for (size_t ch = 0; ch < outputs.size(); ++ch)
    {
        SCOPED_TRACE("output " + std::to_string(ch));
        expectChannel(outputs[ch], param.outputs[ch]);
    }
    system->removeClient(&client);
}

// Six flags per set, in RecordingClient's order; an empty brace list keeps that type's defaults.
const Caps duplexFloat{};
const Caps duplexFloatFailing{true, true, true, false, false, false};
const Caps inputFloat{true, false, true, false, false, true};
const Caps outputFloat{false, true, true, false, false, true};
const Caps duplexInt16{true, true, false, true, false, true};
const Caps outputBuffer{false, true, false, false, true, true};

const PassCase passCases[] = {
    {"duplexFloatTwoInFourOut", duplexFloat, 2, 4, {{'f', 2, 2, true, true}}, {0.25f, -0.5f, 0.0f, 0.0f}},
    {"duplexFloatOneInTwoOut", duplexFloat, 1, 2, {{'f', 1, 2, true, true}}, {0.25f, -0.5f}},
    {"duplexFloatOneOutput", duplexFloat, 2, 1, {{'f', 2, 1, true, true}}, {0.25f}},
    {"duplexFloatWithoutInputsRunsOnlyInOutputPass",
     duplexFloat,
     0,
     2,
     {{'f', 0, 2, false, true}},
     {0.25f, -0.5f}},
    {"duplexFloatWithoutOutputsRunsOnlyInInputPass", duplexFloat, 2, 0, {{'f', 2, 0, true, false}}, {}},
    {"falseInDuplexRunsAgainInInputAndOutputPass",
     duplexFloatFailing,
     2,
     2,
     {{'f', 2, 2, true, true}, {'f', 2, 0, true, false}, {'f', 0, 2, false, true}},
     {0.0f, 0.0f}},
    {"inputOnlyFloat", inputFloat, 2, 4, {{'f', 2, 0, true, false}}, {0.0f, 0.0f, 0.0f, 0.0f}},
    {"outputOnlyFloat", outputFloat, 2, 4, {{'f', 0, 2, false, true}}, {0.25f, -0.5f, 0.0f, 0.0f}},
    {"int16InputThenOutput",
     duplexInt16,
     2,
     4,
     {{'i', 2, 0, true, false}, {'i', 0, 2, false, true}},
     {0.5f, -0.25f, 0.0f, 0.0f}},
    {"int16OneInputChannel",
     duplexInt16,
     1,
     2,
     {{'i', 1, 0, true, false}, {'i', 0, 2, false, true}},
     {0.5f, -0.25f}},
    {"int16InputLimitedToTwoChannels",
     duplexInt16,
     4,
     2,
     {{'i', 2, 0, true, false}, {'i', 0, 2, false, true}},
     {0.5f, -0.25f}},
    {"bufferOutput", outputBuffer, 2, 4, {{'b', 0, 2, false, true}}, {0.25f, -0.5f, 0.0f, 0.0f}},
};

// The row name becomes the test name, so it must stay a valid gtest name without spaces.
INSTANTIATE_TEST_SUITE_P(ClientKinds, AudioSystemPasses, ::testing::ValuesIn(passCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioSystemBlock, bufferClientGetsTheDeviceRateAndNoNoteSnapshot)
{
    RecordingClient client(outputBuffer);
    system->addClient(&client);
    runBlock(2, 2, 512);

    ASSERT_EQ(client.calls.size(), 1u);
    EXPECT_EQ(client.calls[0].sampleRate, 44100);
    EXPECT_EQ(client.calls[0].numSamples, 512);
    // The buffer call carries no note state for this client, as bufferGotNotes records.
    EXPECT_FALSE(client.bufferGotNotes);
    system->removeClient(&client);
}

TEST_F(AudioSystemBlock, twoClientsMixIntoTheSameOutputs)
{
    // first writes 0.25 and -0.5; second's levels make the sums 0.75 and -0.375, which show both
    // were added rather than one overwriting the other.
    RecordingClient first(duplexFloat), second(outputFloat);
    second.floatOutput[0] = 0.5f;
    second.floatOutput[1] = 0.125f;
    system->addClient(&first);
    system->addClient(&second);

    const auto outputs = runBlock(2, 2, 1024);
    expectChannel(outputs[0], 0.75f);
    expectChannel(outputs[1], -0.375f);
    system->removeClient(&first);
    system->removeClient(&second);
}

TEST_F(AudioSystemBlock, duplexClientSeesTheDeviceInput)
{
    RecordingClient client(duplexFloat);
    system->addClient(&client);
    runBlock(2, 2, 1024, 0.375f);

    // 1024 samples of 0.375 is the first input channel; the second channel would hold 0.75.
    ASSERT_EQ(client.lastFloatInput.size(), 1024u);
    EXPECT_EQ(client.lastFloatInput.front(), 0.375f);
    EXPECT_EQ(client.lastFloatInput.back(), 0.375f);
    system->removeClient(&client);
}

struct Int16Case
{
    const char* name;
    float input;
    short expected;
};

void PrintTo(const Int16Case& c, std::ostream* os)
{
    *os << c.name;
}

class AudioSystemInt16 : public AudioSystemBlock, public ::testing::WithParamInterface<Int16Case>
{
};

TEST_P(AudioSystemInt16, inputIsRoundedAndLimitedAndInterleaved)
{
    // An int16 input-only client, so the interleaved input is the only thing checked.
    RecordingClient client(Caps{true, false, false, true, false, true});
    system->addClient(&client);

    // Channel 2 holds twice the value; see runBlock.
    runBlock(2, 0, 64, GetParam().input);

    // 64 frames of two channels interleave into 128 shorts: even indices are channel one, odd ones
    // channel two, and 126 is channel one's last frame.
    ASSERT_EQ(client.lastInt16Input.size(), 128u);
    EXPECT_EQ(client.lastInt16Input[0], GetParam().expected);
    EXPECT_EQ(client.lastInt16Input[126], GetParam().expected);
    // Channel two gets the same rounding and limit; for half, 2*0.5*32768 = 32768 becomes 32767.
    const double twice = std::floor(2.0 * GetParam().input * 32768.0 + 0.5);
    EXPECT_EQ(client.lastInt16Input[1], (short)juce::jlimit(-32768.0, 32767.0, twice));
    system->removeClient(&client);
}

// Each value is x*32768 + 0.5 floored, then limited: 1.4 gives 1.9 and so 1, -1.6 gives -1.1 and
// so -2, and 1.0 gives 32768.5, floored to 32768 and limited to 32767.
const Int16Case int16Cases[] = {
    {"half", 0.5f, 16384},
    {"minusHalf", -0.5f, -16384},
    {"zero", 0.0f, 0},
    {"roundsDown", 1.4f / 32768.0f, 1},
    {"roundsNegativeAway", -1.6f / 32768.0f, -2},
    {"fullScaleLimited", 1.0f, 32767},
    {"minusFullScale", -1.0f, -32768},
    {"overLimited", 3.0f, 32767},
};

INSTANTIATE_TEST_SUITE_P(Samples, AudioSystemInt16, ::testing::ValuesIn(int16Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A NaN sample (a broken driver or plug-in upstream) becomes full scale instead of an undefined conversion.
TEST_F(AudioSystemBlock, notANumberInputBecomesFullScaleInt16)
{
    RecordingClient client(Caps{true, false, false, true, false, true});
    system->addClient(&client);
    // Both channels get NaN, since doubling NaN leaves NaN, and both must come out as 32767.
    runBlock(2, 0, 64, std::numeric_limits<float>::quiet_NaN());
    ASSERT_EQ(client.lastInt16Input.size(), 128u);
    EXPECT_EQ(client.lastInt16Input[0], 32767);
    EXPECT_EQ(client.lastInt16Input[1], 32767);
    system->removeClient(&client);
}

// A device may offer buffers of 2048, 4096 samples or more; the clients run them in pieces, every sample is
// heard, and the MIDI keeps its place in the device's block.
TEST_F(AudioSystemBlock, longBuffersRunTheClientsInPiecesWithTheirMidiInPlace)
{
    // The fake output records what the system sends, with timestamps that give each message's
    // place in the device block.
    FakeMidiOutputDevice::Ptr output = new FakeMidiOutputDevice();
    system->setMidiOutput(output.get());
    RecordingClient client(duplexFloat);
    client.addMidi = [](juce::MidiBuffer& midi)
    {
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 1), 5);
    };
    system->addClient(&client);
    system->handleIncomingMidiMessage(nullptr, juce::MidiMessage::noteOn(1, 60, (juce::uint8)100));

    // 4097 samples make four full pieces of 1024 and a one-sample remainder, and the remainder
    // must still pass through the client.
    const auto outputs = runBlock(2, 4, 4097);
    expectChannel(outputs[0], 0.25f);
    expectChannel(outputs[1], -0.5f);
    expectChannel(outputs[2], 0.0f);

    std::vector<int> lengths;
    for (const auto& call : client.calls)
        lengths.push_back(call.numSamples);
    ASSERT_EQ(lengths, (std::vector<int>{1024, 1024, 1024, 1024, 1}));
    ASSERT_EQ(client.midiSeen[0].size(), 1u); // the MIDI input goes to the first piece
    EXPECT_EQ(client.midiSeen[0][0].position, 0);
    // The second piece sees neither the input again nor the controller the first piece produced.
    EXPECT_TRUE(client.midiSeen[1].empty());

    std::vector<double> stamps;
    for (const auto& message : output->takeSent())
        stamps.push_back(message.getTimeStamp());
    // The input note leaves at 0. The client's controller at 5 is shifted by each piece's start,
    // 0, 1024, 2048 and 3072. In the one-sample last piece it lands on 4096, the block's last
    // sample, rather than past the block's end.
    EXPECT_EQ(stamps, (std::vector<double>{0, 5, 1029, 2053, 3077, 4096}));
    system->removeClient(&client);
}

TEST_F(AudioSystemBlock, midiInputArrivesAtPositionZeroInArrivalOrderAndLeavesWithPositions)
{
    FakeMidiOutputDevice::Ptr output = new FakeMidiOutputDevice();
    system->setMidiOutput(output.get());

    RecordingClient client(duplexFloat);
    client.addMidi = [](juce::MidiBuffer& midi)
    {
        midi.addEvent(juce::MidiMessage::controllerEvent(2, 7, 100), 100);
        midi.addEvent(juce::MidiMessage::noteOff(2, 40), 5);
    };
    system->addClient(&client);

    // These three must reach the client in this order, all at position 0.
    system->handleIncomingMidiMessage(nullptr, juce::MidiMessage::noteOn(1, 60, (juce::uint8)100));
    system->handleIncomingMidiMessage(nullptr, juce::MidiMessage::controllerEvent(1, 64, 127));
    system->handleIncomingMidiMessage(nullptr, juce::MidiMessage::pitchWheel(1, 9000));
    runBlock(2, 2, 256);

    ASSERT_EQ(client.midiSeen.size(), 1u);
    const auto& seen = client.midiSeen[0];
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].bytes, (std::vector<juce::uint8>{0x90, 60, 100}));
    EXPECT_EQ(seen[1].bytes, (std::vector<juce::uint8>{0xb0, 64, 127}));
    EXPECT_EQ(seen[2].bytes[0], 0xe0);
    for (const auto& e : seen)
        EXPECT_EQ(e.position, 0);

    const auto sent = output->takeSent();
    ASSERT_EQ(sent.size(), 5u);
    // The three inputs go first at 0, then the client's events by position, so the note-off added
    // second at 5 leaves before the controller at 100.
    const double expectedStamps[] = {0, 0, 0, 5, 100};
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(sent[i].getTimeStamp(), expectedStamps[i]) << "message " << i;
    EXPECT_TRUE(sent[3].isNoteOff());
    EXPECT_TRUE(sent[4].isController());

    // The block's MIDI was emptied after sending.
    client.addMidi = nullptr;
    // A block with no client MIDI shows that nothing from the first block is seen or sent again.
    runBlock(2, 2, 256);
    ASSERT_EQ(client.midiSeen.size(), 2u);
    EXPECT_TRUE(client.midiSeen[1].empty());
    EXPECT_TRUE(output->takeSent().empty());
    system->removeClient(&client);
}

TEST_F(AudioSystemBlock, withoutMidiOutputTheClientsMidiIsDiscarded)
{
    RecordingClient client(duplexFloat);
    client.addMidi = [](juce::MidiBuffer& midi)
    {
        midi.addEvent(juce::MidiMessage::noteOn(3, 50, 0.5f), 0);
    };
    system->addClient(&client);
    // No output is set, so the note-on the client adds in this block is dropped and never joins
    // the next block's input.
    runBlock(2, 2, 256);

    client.addMidi = nullptr;
    system->handleIncomingMidiMessage(nullptr, juce::MidiMessage::programChange(1, 5));
    runBlock(2, 2, 256);

    // The second block sees only the program change, so the discarded note did not loop back.
    ASSERT_EQ(client.midiSeen.size(), 2u);
    ASSERT_EQ(client.midiSeen[1].size(), 1u);
    EXPECT_EQ(client.midiSeen[1][0].bytes, (std::vector<juce::uint8>{0xc0, 5}));
    system->removeClient(&client);
}

TEST_F(AudioSystemBlock, fullMidiInputQueueKeepsTheNewest199)
{
    RecordingClient client(duplexFloat);
    system->addClient(&client);
    // 250 distinct controllers, with number i/128 and value i%128, so each message can be told
    // apart by its index.
    for (int i = 0; i < 250; ++i)
        system->handleIncomingMidiMessage(nullptr, juce::MidiMessage::controllerEvent(1, i / 128, i % 128));
    runBlock(2, 2, 256);

    ASSERT_EQ(client.midiSeen.size(), 1u);
    const auto& seen = client.midiSeen[0];
    ASSERT_EQ(seen.size(), 199u);
    for (size_t k = 0; k < seen.size(); ++k)
    {
        // The oldest 51 were dropped: entry k is message 51+k, up to message 249.
        const int i = 51 + (int)k;
        ASSERT_EQ(seen[k].bytes,
                  (std::vector<juce::uint8>{0xb0, (juce::uint8)(i / 128), (juce::uint8)(i % 128)}));
    }
    system->removeClient(&client);
}

// While blocks run, what is sent "now" joins the next block after the MIDI input: the clients get it and it
// leaves once, with the block's MIDI, and not before.
TEST_F(AudioSystemBlock, midiSentWhileBlocksRunReachesTheClientsAndLeavesOnceWithTheBlock)
{
    FakeMidiOutputDevice::Ptr output = new FakeMidiOutputDevice();
    system->setMidiOutput(output.get());
    RecordingClient client(duplexFloat);
    system->addClient(&client);

    system->handleIncomingMidiMessage(nullptr, juce::MidiMessage::noteOn(1, 40, (juce::uint8)100));
    // Sent while a device runs, these wait in a queue rather than leaving at once, as the empty
    // check below shows.
    system->sendMidiNow(juce::MidiMessage::noteOn(1, 60, (juce::uint8)63));
    system->sendMidiNow(juce::MidiMessage::controllerEvent(2, 123, 0));
    EXPECT_TRUE(output->takeSent().empty());
    runBlock(2, 2, 256);
    runBlock(2, 2, 256);

    // The input comes first, then the two sends in call order, all at position 0; 0xb1 is a
    // controller on channel 2.
    const std::vector<std::vector<juce::uint8>> expected{{0x90, 40, 100}, {0x90, 60, 63}, {0xb1, 123, 0}};
    ASSERT_EQ(client.midiSeen.size(), 2u);
    ASSERT_EQ(client.midiSeen[0].size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(client.midiSeen[0][i].bytes, expected[i]) << "event " << i;
        EXPECT_EQ(client.midiSeen[0][i].position, 0) << "event " << i;
    }
    // The second block sees none of them again, and the output gets each exactly once.
    EXPECT_TRUE(client.midiSeen[1].empty());
    const auto sent = output->takeSent();
    ASSERT_EQ(sent.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(
            std::vector<juce::uint8>(sent[i].getRawData(), sent[i].getRawData() + sent[i].getRawDataSize()),
            expected[i])
            << "message " << i;
    system->removeClient(&client);
}

// A flood of sends cannot hold the device's thread: a block passes on a bounded share and the rest follows,
// in order, in the next blocks; a full queue keeps the newest. What still waits when the device stops leaves
// at once, and sends made while no device runs go straight out until one starts again.
TEST_F(AudioSystemBlock, aFloodOfSendsLeavesABoundedSharePerBlockAndTheRestAtTheDevicesStop)
{
    FakeMidiOutputDevice::Ptr output = new FakeMidiOutputDevice();
    system->setMidiOutput(output.get());
    RecordingClient client(duplexFloat);
    system->addClient(&client);

    const auto indexOf = [](const juce::MidiMessage& m)
    {
        // Inverts the encoding used below: channel 1+i/128 and value i%128 map back to i.
        return (m.getChannel() - 1) * 128 + m.getControllerValue();
    };
    // One send per queue slot, one more than the queue keeps, so the oldest is dropped;
    // maxSentMidiPerBlock of them leave with each of the next two blocks.
    for (int i = 0; i < JuceAudioSystem::sentMidiQueueSlots; ++i)
        system->sendMidiNow(juce::MidiMessage::controllerEvent(1 + i / 128, 7, i % 128));
    runBlock(2, 2, 256);
    runBlock(2, 2, 256);
    ASSERT_EQ(client.midiSeen.size(), 2u);
    EXPECT_EQ(client.midiSeen[0].size(), (size_t)JuceAudioSystem::maxSentMidiPerBlock);
    EXPECT_EQ(client.midiSeen[1].size(), (size_t)JuceAudioSystem::maxSentMidiPerBlock);

    // Stopping the device sends what is still queued straight to the output; after the stop, a
    // send goes out at once without waiting for a block.
    system->audioDeviceStopped();
    system->sendMidiNow(juce::MidiMessage::controllerEvent(16, 7, 127));
    auto sent = output->takeSent();
    ASSERT_EQ(sent.size(), (size_t)JuceAudioSystem::sentMidiQueueSlots); // the newest 999, then the last
    for (size_t k = 0; k < sent.size(); ++k)
        ASSERT_EQ(indexOf(sent[k]), k + 1 < sent.size() ? (int)k + 1 : 15 * 128 + 127) << "message " << k;
    // The flush at the stop sends without running the clients.
    EXPECT_EQ(client.midiSeen.size(), 2u);

    system->audioDeviceAboutToStart(&device);
    system->sendMidiNow(juce::MidiMessage::controllerEvent(1, 7, 1));
    // After a restart, sends queue again and leave with the next block.
    EXPECT_TRUE(output->takeSent().empty());
    runBlock(2, 2, 256);
    EXPECT_EQ(output->takeSent().size(), 1u);
    system->removeClient(&client);
}

TEST_F(AudioSystemBlock, sendMidiNowWithoutARunningDeviceGoesStraightToTheCurrentOutput)
{
    system->audioDeviceStopped();
    // No device runs and no output is set, so this send has nowhere to go.
    system->sendMidiNow(juce::MidiMessage::noteOn(1, 60, 1.0f)); // no MIDI output device: nothing happens

    std::atomic<int> deletions{0};
    FakeMidiOutputDevice::Ptr first = new FakeMidiOutputDevice(&deletions);
    system->setMidiOutput(first.get());
    system->sendMidiNow(juce::MidiMessage::noteOn(1, 61, 1.0f));
    ASSERT_EQ(first->takeSent().size(), 1u);

    // Setting the same device again keeps one reference; a new one releases the old.
    system->setMidiOutput(first.get());
    // Two references: the test's Ptr and the system's, which setting the same device again did not
    // double.
    EXPECT_EQ(first->getReferenceCount(), 2);
    FakeMidiOutputDevice::Ptr second = new FakeMidiOutputDevice(&deletions);
    system->setMidiOutput(second.get());
    EXPECT_EQ(first->getReferenceCount(), 1);
    first = nullptr;
    // The system dropped its reference when second replaced first, so releasing the test's pointer
    // deletes first.
    EXPECT_EQ(deletions.load(), 1);

    system->sendMidiNow(juce::MidiMessage::allNotesOff(2));
    EXPECT_EQ(second->takeSent().size(), 1u);

    system->setMidiOutput(nullptr);
    system->sendMidiNow(juce::MidiMessage::allNotesOff(3));
    EXPECT_TRUE(second->takeSent().empty());
    // After setting no output, sends are dropped and the system no longer holds second, so the
    // test's reference is the only one left.
    EXPECT_EQ(second->getReferenceCount(), 1);
}

TEST_F(AudioSystemBlock, clientsArePreparedOnAddAndReleasedOnRemove)
{
    RecordingClient client(duplexFloat), stranger(duplexFloat);

    system->addClient(&client);
    system->addClient(&client); // prepared again, still one entry
    system->addClient(nullptr);
    // Adding the same client twice prepared it twice, and the null client was ignored; the block
    // below still calls the client only once.
    ASSERT_EQ(client.prepares.size(), 2u);
    EXPECT_EQ(client.prepares[0].first, 44100);

    runBlock(2, 2, 256);
    EXPECT_EQ(client.calls.size(), 1u);

    system->removeClient(&stranger);
    // Removing a client that was never added still calls its release.
    EXPECT_EQ(stranger.releases, 1);
    system->removeClient(nullptr);

    system->removeClient(&client);
    EXPECT_EQ(client.releases, 1);
    runBlock(2, 2, 256);
    // Once removed, the client is no longer called by blocks.
    EXPECT_EQ(client.calls.size(), 1u);
}

struct RateCase
{
    const char* name;
    double deviceRate;
    int expected;
};

void PrintTo(const RateCase& c, std::ostream* os)
{
    *os << c.name;
}

class AudioSystemStart : public AudioSystemBlock, public ::testing::WithParamInterface<RateCase>
{
};

TEST_P(AudioSystemStart, capturesTheRoundedRateAndPreparesEveryClient)
{
    RecordingClient a(duplexFloat), b(outputFloat);
    system->addClient(&a);
    system->addClient(&b);

    OfflineAudioDevice other("Other");
    // A device with 128-sample blocks at the row's rate, started after a stop the way a device
    // change would be.
    other.open({}, {}, GetParam().deviceRate, 128);
    system->audioDeviceStopped();
    system->audioDeviceAboutToStart(&other);

    EXPECT_EQ(system->getSampleRate(true), GetParam().expected);
    EXPECT_EQ(system->getSampleRate(false), GetParam().expected);
    for (auto* client : {&a, &b})
    {
        // The stop released each client once, and the start prepared it again with the rounded
        // rate and the new device's 128 samples.
        EXPECT_EQ(client->releases, 1);
        ASSERT_EQ(client->prepares.size(), 2u);
        EXPECT_EQ(client->prepares[1], std::make_pair(GetParam().expected, 128));
    }
    system->removeClient(&a);
    system->removeClient(&b);
}

// Rates round to the nearest whole value with halves going up: 44100.4 gives 44100, 44100.5 gives
// 44101, and 47999.6 gives 48000.
const RateCase rateCases[] = {
    {"exact", 44100.0, 44100},        {"fractionBelowHalf", 44100.4, 44100},
    {"halfRoundsUp", 44100.5, 44101}, {"roundsUpToNext", 47999.6, 48000},
    {"high", 192000.0, 192000},
};

INSTANTIATE_TEST_SUITE_P(Rates, AudioSystemStart, ::testing::ValuesIn(rateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioSystemBlock, cpuLoadStaysBetweenZeroAndOne)
{
    // Read after the fixture's start with no block run yet, and it must already be in range.
    const float load = system->getCpuLoad();
    EXPECT_GE(load, 0.0f);
    EXPECT_LE(load, 1.0f);
}
} // namespace
