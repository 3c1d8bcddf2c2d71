// The engines' own numbers: fixed-point steps, envelope factors and LFO steps as their formulas give
// them at 44.1 and 48 kHz.
#include "instruments/engines/DX10.h"
#include "instruments/engines/vxmEPiano.h"
#include "instruments/engines/vxmJX10.h"
#include "instruments/engines/vxmPiano.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(SynthEngineTables, PianoStepsAndEnvelopes)
{
    const struct
    {
        float rate;
        int step;
    } cases[] = {{44100.0f, 32768}, {48000.0f, 30105}, {22050.0f, 65536}};
    for (const auto& c : cases)
    {
        vxmPiano engine;
        engine.setSampleRate(c.rate);
        engine.setParameter(10, 0.0f);
        engine.noteOn(60, 30); // zone 6, root 60, no detuning
        const auto& voice = engine.getVoice(0);
        EXPECT_EQ(voice.step, c.step) << c.rate;
        // The per-sample decay factor, exp(-(1/rate) × exp(0.033 × 60 - 1.6)), for key 60.
        const double decay = std::exp(-(1.0 / c.rate) * std::exp(0.033 * 60 - 0.6 - 1.0));
        EXPECT_NEAR(voice.envelopeFactor, decay, 1e-7);
        // Level (0.0078 v)^e (e + 0.5), e = 2 * 0.376 + 1; filter c = 50 + 0.803^2 * 160 - 0.315 * 34.
        const float e = 2.0f * 0.376f + 1.0f;
        EXPECT_NEAR(voice.envelope, std::pow(0.0078f * 30.0f, e) * (e + 0.5f), 1e-6);
        const float c2 = 50.0f + 0.803f * 0.803f * 160.0f + 5.0f * 0.251f * 0.251f * (30 - 64);
        EXPECT_NEAR(voice.filterCoefficient, c2 * c2 / c.rate, 1e-4);
        // A note-on with velocity 0 releases the voice and replaces its factor with the release
        // formula below.
        engine.noteOn(60, 0);
        EXPECT_NEAR(engine.getVoice(0).envelopeFactor,
                    std::exp(-(1.0 / c.rate) * std::exp(2.0 + 0.017 * 60 - 1.0)), 1e-7);
    }
}

TEST(SynthEngineTables, EPianoStepsEnvelopesAndLfo)
{
    const struct
    {
        float rate;
        int step;
    } cases[] = {{44100.0f, 47554}, {48000.0f, 43690}};
    for (const auto& c : cases)
    {
        vxmEPiano engine;
        engine.setSampleRate(c.rate);
        engine.setParameter(10, 0.0f);
        engine.noteOn(60, 30);
        const auto& voice = engine.getVoice(0);
        // As on the piano, the step shrinks by 44100/48000 between the two rates.
        EXPECT_EQ(voice.step, c.step) << c.rate;
        EXPECT_NEAR(voice.envelopeFactor, std::exp(-std::exp(0.03 * 60 - 1.0 - 1.0) / c.rate), 1e-7);
        EXPECT_NEAR(engine.getLfoStep(), std::exp(6.22 * 0.65 - 2.61) * 6.283 / c.rate, 1e-7);
        engine.noteOn(60, 0);
        EXPECT_NEAR(engine.getVoice(0).envelopeFactor, std::exp(-std::exp(0.01 * 60 + 6.0 - 2.5) / c.rate),
                    1e-7);
        // Notes above 60 start quieter by exp(0.01 (60 - n)).
        engine.noteOn(72, 30);
        // The second note goes to voice 1, so the two voices can be compared directly.
        EXPECT_NEAR(engine.getVoice(1).envelope / engine.getVoice(0).envelope, std::exp(-0.12), 1e-5);
    }
}

TEST(SynthEngineTables, JX10EnvelopesAndLfo)
{
    for (float rate : {44100.0f, 48000.0f})
    {
        vxmJX10 engine; // program 0: "Solid Backing"
        engine.setSampleRate(rate);
        engine.noteOn(60, 100);
        // The reference stays on voice 0, so the checks after the release read the same voice as
        // it is updated in place.
        const auto& voice = engine.getVoice(0);
        EXPECT_NEAR(voice.levelFactor, 1.0 - std::exp(-std::exp(5.5) / rate), 1e-6);
        EXPECT_NEAR(voice.filterFactor, 1.0 - std::exp(-32.0 * std::exp(5.5) / rate), 1e-6);
        // The level rises towards 2.
        EXPECT_EQ(voice.levelTarget, 2.0f);
        EXPECT_NEAR(engine.getLfoStep(), std::exp(7.0 * 0.81 - 4.0) * 2.0 * M_PI * 32.0 / rate, 1e-6);
        engine.noteOn(60, 0);
        // On release, both the level factor and the filter factor switch to slower,
        // release-specific rates.
        EXPECT_NEAR(voice.levelFactor, 1.0 - std::exp(-std::exp(5.5 - 7.5 * 0.3) / rate), 1e-6);
        EXPECT_NEAR(voice.filterFactor, 1.0 - std::exp(-32.0 * std::exp(5.5 - 7.5 * 0.25) / rate), 1e-6);
    }
    // "ENV Rel " below 0.01 releases with 0.1 per sample.
    vxmJX10 engine;
    engine.setParameter(18, 0.0f);
    engine.noteOn(60, 100);
    engine.noteOn(60, 0);
    EXPECT_FLOAT_EQ(engine.getVoice(0).levelFactor, 0.1f);
}

TEST(SynthEngineTables, DX10EnvelopesRatiosAndLfo)
{
    for (float rate : {44100.0f, 48000.0f})
    {
        DX10 engine; // program 0: "E.Piano Pad"
        engine.setSampleRate(rate);
        engine.noteOn(69, 100);
        const auto& voice = engine.getVoice(0);
        // The attack factor takes the form 1 - exp(-k/rate), like the JX10's level factor.
        EXPECT_NEAR(voice.attackRate, 1.0 - std::exp(-std::exp(8.0) / rate), 1e-6);
        EXPECT_NEAR(voice.decayFactor, std::exp(-std::exp(5.0 - 8.0 * 0.7) / rate), 1e-7);
        EXPECT_NEAR(voice.carrierStep, 2.0 * 440.0 / rate, 1e-6); // a phase travel of 2 per cycle
        EXPECT_NEAR(voice.modulatorRate, 1.0 - std::exp(-std::exp(6.0 - 7.0 * 0.474) / rate), 1e-6);
        EXPECT_NEAR(engine.getRatio(), (2.0f + 0.2f * 0.184f * 0.184f) * 1.5707964f, 1e-5);
        EXPECT_NEAR(engine.getLfoStep(), 628.3 * 25.0 * 0.25 / rate, 1e-6);
        // The velocity-0 note-on drops the modulator target to 0 and sets the attack rate to
        // exactly 1.
        engine.noteOn(69, 0);
        EXPECT_NEAR(voice.decayFactor, std::exp(-std::exp(5.0 - 5.0 * 0.4) / rate), 1e-7);
        EXPECT_EQ(voice.attackRate, 1.0f);
        EXPECT_EQ(voice.modulatorTarget, 0.0f);
    }
}
