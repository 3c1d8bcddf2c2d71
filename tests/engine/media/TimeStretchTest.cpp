/*
 * Tests the time stretcher and the processors built on it. The stretcher turns input into fixed
 * output sequences, advances through the input by tempo × sequence length, and keeps a sine's
 * pitch. The wrappers pass data through untouched near tempo 1 and stretch otherwise: the juce
 * AudioSource, the float Processor, the chained processor and the 16-bit queue processor. Ramp
 * sources make exact passthrough checkable sample by sample, and a direct DFT checks the pitch.
 */
#include "engine/media/ChainedProcessor.h"
#include "engine/media/TempoChangeAudioSource.h"
#include "engine/media/TempoChangeProcessor.h"
#include "engine/media/TempoChangeProcessor2.h"
#include "engine/media/TimeStretcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr int rate = 44100;

// Sine at the test rate; the frequency is in Hz and the amplitude defaults to 0.5.
std::vector<float> sine(double frequency, int frames, float amplitude = 0.5f)
{
    std::vector<float> out((size_t)frames);
    for (int i = 0; i < frames; ++i)
        out[(size_t)i] = amplitude * (float)std::sin(twoPi * frequency * i / rate);
    return out;
}

// Stretches the whole signal in blocks; answers the output.
std::vector<float> stretchAll(TimeStretcher& s, const std::vector<float>& input, int block = 512)
{
    std::vector<float> out;
    // Scratch must hold whatever a single process call emits; each call's output is appended in
    // order.
    std::vector<float> scratch(200000);
    for (size_t pos = 0; pos < input.size(); pos += (size_t)block)
    {
        const int n = (int)std::min<size_t>((size_t)block, input.size() - pos);
        const int got = s.process(input.data() + pos, n, scratch.data(), 200000);
        out.insert(out.end(), scratch.begin(), scratch.begin() + got);
    }
    return out;
}

// Mono stretcher; recompute must follow the rate and tempo before the lengths and processing are
// valid.
TimeStretcher makeStretcher(double tempo)
{
    TimeStretcher s(1);
    s.setSampleRate(rate);
    s.setTempo(tempo);
    s.recompute();
    return s;
}

// The bin of the strongest component of a Hann-windowed stretch of the signal, by direct DFT.
int peakBin(const std::vector<float>& x, size_t start, int n, int maxBin)
{
    // Bin 0, the DC term, is skipped; on equal power the lower bin wins.
    int best = 0;
    double bestPower = -1.0;
    for (int k = 1; k < maxBin; ++k)
    {
        double re = 0.0, im = 0.0;
        for (int i = 0; i < n; ++i)
        {
            // The Hann window reduces leakage, so a sine between bins still peaks at its nearest
            // bin.
            const double w = 0.5 - 0.5 * std::cos(twoPi * i / n);
            const double v = w * x[start + (size_t)i];
            re += v * std::cos(twoPi * k * i / n);
            im -= v * std::sin(twoPi * k * i / n);
        }
        const double power = re * re + im * im;
        if (power > bestPower)
        {
            bestPower = power;
            best = k;
        }
    }
    return best;
}

// A source of two channels: left a ramp, right its negative, counting what it delivered.
class RampSource : public juce::AudioSource
{
public:
    void prepareToPlay(int, double) override { prepared = true; }
    void releaseResources() override { released = true; }
    void getNextAudioBlock(const juce::AudioSourceChannelInfo& info) override
    {
        for (int i = 0; i < info.numSamples; ++i)
        {
            // The ramp repeats every 1000 frames, and the right channel is its negative, so each
            // output sample can be matched exactly.
            const float v = (float)((position + i) % 1000) / 1000.0f;
            info.buffer->setSample(0, info.startSample + i, v);
            if (info.buffer->getNumChannels() > 1)
                info.buffer->setSample(1, info.startSample + i, -v);
        }
        position += info.numSamples;
    }

    int64_t position = 0;
    bool prepared = false, released = false;
};

float rampValue(int64_t i)
{
    return (float)(i % 1000) / 1000.0f;
}

// A processor of two channels, left a ramp and right its negative, with a position in seconds.
class RampProcessor : public Processor
{
public:
    int getSampleRate() override { return rate; }
    int read(float** channels, int numChannels, int numSamples) override
    {
        if (remaining == 0)
            return 0;
        // A negative remaining means endless; otherwise a read is capped by what is left, and 0
        // means the end.
        const int n = remaining < 0 ? numSamples : std::min(numSamples, remaining);
        for (int i = 0; i < n; ++i)
        {
            channels[0][i] = rampValue(position + i);
            if (numChannels > 1)
                channels[1][i] = -rampValue(position + i);
        }
        position += n;
        if (remaining > 0)
            remaining -= n;
        return n;
    }
    double getPositionSeconds() override { return (double)position / rate; }
    bool setInput(Processor* p) override
    {
        input = p;
        return true;
    }

    int64_t position = 0;
    int remaining = -1; // -1: endless
    Processor* input = nullptr;
};
} // namespace

TEST(TimeStretcher, LengthsAt44100)
{
    TimeStretcher s = makeStretcher(2.0);
    // 1323 frames is 30 ms at 44100. The input capacity 1706 = 1323 + 251 + 132, and the nominal
    // skip is tempo × sequence = 2 × 1323 = 2646.
    EXPECT_EQ(s.getSequenceFrames(), 1323);
    EXPECT_EQ(s.getOverlapFrames(), 251);
    EXPECT_EQ(s.getSeekFrames(), 132);
    EXPECT_EQ(s.getInputCapacityFrames(), 1706);
    EXPECT_DOUBLE_EQ(s.getNominalSkipFrames(), 2646.0);

    TimeStretcher unset(1);
    unset.recompute();
    // With no sample rate nothing is computed and process outputs nothing.
    EXPECT_EQ(unset.getSequenceFrames(), 0) << "nothing while the rate is 0";
    float out[4];
    const float in[4] = {};
    EXPECT_EQ(unset.process(in, 4, out, 4), 0);
}

TEST(TimeStretcher, EachSequenceConsumesTempoTimesItsLength)
{
    for (double tempo : {2.0, 1.5, 0.5})
    {
        TimeStretcher s = makeStretcher(tempo);
        std::vector<float> out(10000);
        const float sample = 0.25f;
        std::vector<int64_t> sequenceAt; // input frames fed when each sequence came out
        // Feeding one frame at a time shows exactly when each 1323-frame sequence is emitted.
        for (int64_t fed = 1; fed <= 40000; ++fed)
        {
            const int got = s.process(&sample, 1, out.data(), (int)out.size());
            if (got > 0)
            {
                EXPECT_EQ(got, 1323);
                sequenceAt.push_back(fed);
            }
        }

        ASSERT_GT(sequenceAt.size(), 5u) << tempo;
        // The first sequence appears only once 1706 frames, the input capacity, are held.
        EXPECT_EQ(sequenceAt[0], 1706) << "the first sequence needs a full input buffer";
        for (size_t i = 1; i < sequenceAt.size(); ++i)
        {
            const double expected = 1323.0 * tempo;
            const int64_t step = sequenceAt[i] - sequenceAt[i - 1];
            if (tempo >= 1.0)
                EXPECT_NEAR((double)step, expected, 1.0) << tempo; // whole frames, the fraction carried
            else
                EXPECT_LE(step, 1323) << tempo;
        }
        if (tempo >= 1.0)
        {
            const double average =
                (double)(sequenceAt.back() - sequenceAt[0]) / (double)(sequenceAt.size() - 1);
            EXPECT_NEAR(average, 1323.0 * tempo, 0.5) << tempo;
        }
    }
}

TEST(TimeStretcher, OutputLengthIsInputOverTempo)
{
    const std::vector<float> input = sine(430.0, rate * 3);
    for (double tempo : {0.5, 0.8, 1.25, 2.0})
    {
        TimeStretcher s = makeStretcher(tempo);
        const std::vector<float> out = stretchAll(s, input);
        const double expected = (double)input.size() / tempo;
        // The tolerance allows up to two input capacities of latency, scaled by 1 / tempo.
        EXPECT_NEAR((double)out.size(), expected, 2.0 * 1706 / tempo) << tempo;
    }
}

TEST(TimeStretcher, SineKeepsItsFrequency)
{
    // 80 bins of 8192 points at 44.1 kHz: about 430.7 Hz.
    const double frequency = 80.0 * rate / 8192.0;
    const std::vector<float> input = sine(frequency, rate * 2);
    for (double tempo : {0.8, 1.25})
    {
        TimeStretcher s = makeStretcher(tempo);
        const std::vector<float> out = stretchAll(s, input);
        // The window starts at 4096 and must fit 8192 frames of output.
        ASSERT_GT(out.size(), 4096u + 8192u);
        EXPECT_NEAR(peakBin(out, 4096, 8192, 200), 80, 1) << tempo;
    }
}

TEST(TimeStretcher, SilentTempoChangesAreIgnored)
{
    TimeStretcher s = makeStretcher(1.5);
    // Zero, negative, NaN and infinite tempos leave the previous 1.5 in place.
    for (double bad : {0.0, -1.0, std::nan(""), HUGE_VAL})
    {
        s.setTempo(bad);
        EXPECT_EQ(s.getTempo(), 1.5);
    }
}

TEST(TimeStretcher, OutputRoomLimitsTheSequencesWritten)
{
    // At a tiny tempo every sequence consumes almost nothing; the output's room ends the call.
    TimeStretcher s = makeStretcher(0.0001);
    const std::vector<float> input(2000, 0.1f);
    std::vector<float> out(5000);
    // The input holds enough for the first sequence, and each later one needs only about 0.13
    // frames. Room for 5000 fits three sequences, 3969 frames; a fourth would need 5292.
    EXPECT_EQ(s.process(input.data(), (int)input.size(), out.data(), (int)out.size()), 3 * 1323);
}

TEST(TempoChangeAudioSource, PassesThroughNearTempoOneAndStretchesOtherwise)
{
    struct Case
    {
        double tempo;
        bool passesThrough;
    };
    // Passthrough holds for tempos within 0.005 of 1; 1.02 and 0.8 stretch.
    for (Case c :
         {Case{1.0, true}, Case{1.005, true}, Case{0.995, true}, Case{1.02, false}, Case{0.8, false}})
    {
        auto* ramp = new RampSource();
        TempoChangeAudioSource source(ramp);
        source.setTempo(c.tempo);
        source.prepareToPlay(512, rate);
        EXPECT_TRUE(ramp->prepared);

        juce::AudioBuffer<float> buffer(2, 512);
        bool identical = true;
        int64_t outputFrames = 0;
        for (int block = 0; block < 40; ++block)
        {
            buffer.clear();
            source.getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, 512));
            for (int i = 0; i < 512; ++i)
            {
                const float expected = rampValue(outputFrames + i);
                identical =
                    identical && buffer.getSample(0, i) == expected && buffer.getSample(1, i) == -expected;
            }
            outputFrames += 512;
        }
        EXPECT_EQ(identical, c.passesThrough) << c.tempo;
        if (c.passesThrough)
        {
            EXPECT_EQ(ramp->position, outputFrames) << c.tempo;
        }
        else
        {
            // When stretching, the source is read about tempo × output frames, give or take 6000
            // frames of buffering.
            EXPECT_NEAR((double)ramp->position, (double)outputFrames * c.tempo, 6000.0) << c.tempo;
        }

        source.releaseResources();
        EXPECT_TRUE(ramp->released);
    }
}

TEST(TempoChangeAudioSource, StretchesBothChannelsAlike)
{
    auto* ramp = new RampSource();
    TempoChangeAudioSource source(ramp);
    source.prepareToPlay(256, rate);
    source.setTempo(1.5);

    juce::AudioBuffer<float> buffer(2, 256);
    for (int block = 0; block < 30; ++block)
    {
        source.getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, 256));
        for (int i = 0; i < 256; ++i)
            ASSERT_FLOAT_EQ(buffer.getSample(1, i), -buffer.getSample(0, i)) << block << "/" << i;
    }
    ASSERT_NE(source.getLeftStretcher(), nullptr);
    EXPECT_DOUBLE_EQ(source.getLeftStretcher()->getTempo(), 1.5);
    EXPECT_DOUBLE_EQ(source.getRightStretcher()->getTempo(), 1.5);
}

TEST(TempoChangeProcessor, PassesThroughOnlyWithinAThousandthOfOne)
{
    // This processor passes through only within 0.001 of 1, so 1.0005 passes and 1.005 stretches.
    for (float tempo : {1.0f, 1.0005f, 1.005f, 0.8f})
    {
        auto* ramp = new RampProcessor();
        TempoChangeProcessor processor(ramp, rate, 512);
        processor.setTempo(tempo);

        std::vector<float> l(512), r(512), extra(512, 9.0f);
        float* channels[3] = {l.data(), r.data(), extra.data()};
        bool identical = true;
        int64_t frames = 0;
        for (int block = 0; block < 40; ++block)
        {
            ASSERT_EQ(processor.read(channels, 3, 512), 512);
            for (int i = 0; i < 512; ++i)
            {
                identical =
                    identical && l[(size_t)i] == rampValue(frames + i) && r[(size_t)i] == -l[(size_t)i];
                // Channels past the second are zeroed, not left with their 9.0.
                EXPECT_EQ(extra[(size_t)i], 0.0f);
            }
            frames += 512;
        }
        EXPECT_EQ(identical, std::abs(tempo - 1.0f) < 0.001f) << tempo;
    }
}

TEST(TempoChangeProcessor, EndOfInputAndPosition)
{
    auto* ramp = new RampProcessor();
    // The ramp ends after 1000 frames.
    ramp->remaining = 1000;
    TempoChangeProcessor processor(ramp, rate, 512);

    std::vector<float> l(512), r(512);
    float* channels[2] = {l.data(), r.data()};
    EXPECT_EQ(processor.read(channels, 2, 512), 512);
    // The position counts frames delivered, 512, not frames read from the source.
    EXPECT_NEAR(processor.getPositionSeconds(), 512.0 / rate, 1e-9);
    // The source ends before the ring holds another block: the read answers 0 and its 488 frames stay
    // held.
    EXPECT_EQ(processor.read(channels, 2, 512), 0);
    EXPECT_EQ(ramp->position, 1000);
    EXPECT_NEAR(processor.getPositionSeconds(), 512.0 / rate, 1e-9);

    Processor* input = new RampProcessor();
    EXPECT_TRUE(processor.setInput(input)) << "passed on to the wrapped processor";
    EXPECT_EQ(ramp->input, input);
    delete input;

    // With no wrapped processor, reads return 0 and the position is 0.
    TempoChangeProcessor unwrapped(nullptr, rate);
    EXPECT_EQ(unwrapped.read(channels, 2, 512), 0);
    EXPECT_EQ(unwrapped.getPositionSeconds(), 0.0);
}

TEST(ChainedProcessor, ForwardsOrAnswersNothing)
{
    auto* ramp = new RampProcessor();
    ChainedProcessor chain(ramp);
    std::vector<float> l(16), r(16);
    float* channels[2] = {l.data(), r.data()};
    EXPECT_EQ(chain.read(channels, 2, 16), 16);
    EXPECT_EQ(chain.getSampleRate(), rate);
    EXPECT_DOUBLE_EQ(chain.getPositionSeconds(), 16.0 / rate);

    // An empty chain reads nothing, reports rate 0 and refuses an input.
    ChainedProcessor empty;
    EXPECT_EQ(empty.read(channels, 2, 16), 0);
    EXPECT_EQ(empty.getSampleRate(), 0);
    EXPECT_FALSE(empty.setInput(nullptr));
}

TEST(TempoChangeProcessor2, SixteenBitSamplesFromAQueue)
{
    for (float tempo : {1.0f, 1.005f})
    {
        TempoChangeProcessor2 processor(rate);
        processor.setTempo(tempo);
        EXPECT_EQ(processor.getTempo(), tempo);
        EXPECT_EQ(processor.getSampleRate(), rate);

        // The queue is interleaved, left then right per frame, with right the negative of left.
        auto queue = std::make_unique<TempoChangeProcessor2::SampleQueue>();
        std::vector<int16_t> l(256), r(256);
        bool identical = true;
        int frame = 0;
        for (int block = 0; block < 60; ++block)
        {
            for (int i = 0; i < 256; ++i)
            {
                queue->push((int16_t)((frame + i) * 7 % 20000));
                queue->push((int16_t) - ((frame + i) * 7 % 20000));
            }
            const int answer = processor.process(*queue, l.data(), r.data(), 256);
            if (tempo == 1.0f)
            {
                // At tempo 1, 256 queued frames give exactly 256 output frames each block.
                EXPECT_EQ(answer, 256) << "one refill per block";
            }
            for (int i = 0; i < 256; ++i)
                identical =
                    identical && l[(size_t)i] == (frame + i) * 7 % 20000 && r[(size_t)i] == -l[(size_t)i];
            frame += 256;
        }
        EXPECT_EQ(identical, tempo == 1.0f) << tempo;
    }

    TempoChangeProcessor2 processor(rate);
    auto empty = std::make_unique<TempoChangeProcessor2::SampleQueue>();
    int16_t l[8], r[8];
    // An empty queue yields no frames.
    EXPECT_EQ(processor.process(*empty, l, r, 8), 0);
}

TEST(TempoChangeProcessor2, SixteenBitConversionLimits)
{
    struct Case
    {
        float x;
        int16_t expected;
    };
    // Scaled values are clamped to the 16-bit range: 1.0 and above give 32767, -1.0 and below give
    // -32768, and NaN gives 32767.
    for (Case c : {Case{0.0f, 0}, Case{0.5f, 16384}, Case{-0.5f, -16384}, Case{1.0f, 32767},
                   Case{2.0f, 32767}, Case{-1.0f, -32768}, Case{-3.0f, -32768}, Case{std::nanf(""), 32767}})
        EXPECT_EQ(TempoChangeProcessor2::toInt16(c.x), c.expected) << c.x;
}
