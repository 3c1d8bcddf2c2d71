#pragma once

#include "instruments/sfz/SFZAmpEnvelope.h"

#include <juce_audio_basics/juce_audio_basics.h>

class Archive;

// One sample file of an SFZ instrument, shared by the regions that name it. The audio holds four
// samples beyond the length, so interpolation may read past the last sample.
struct SFZSampleFile
{
    explicit SFZSampleFile(Archive* fileNode) : node(fileNode) {}

    Archive* node;
    int length = 0;
    int loopStart = 0, loopEnd = 0; // from the file's metadata; equal when it has no loop
    juce::AudioBuffer<float> audio;
    double sampleRate = 44100.0;
};

// The settings of one region, group or control scope; every scope starts from these defaults.
struct SFZZone
{
    enum Trigger
    {
        attack,
        release,
        first,
        legato
    };

    enum LoopMode
    {
        sampleLoop, // the sample's own loop, if it has one
        noLoop,
        oneShot,
        loopContinuous,
        loopSustain
    };

    bool holds(int note, int velocity) const
    {
        return lowKey <= note && note <= highKey && lowVelocity <= velocity && velocity <= highVelocity;
    }

    SFZSampleFile* sample = nullptr;
    int lowKey = 0, highKey = 127;
    int lowVelocity = 0, highVelocity = 127;
    int trigger = attack;
    int group = 0, offBy = 0;
    bool offModeFast = true;
    int offset = 0, end = 0;
    int loopMode = sampleLoop;
    int loopStart = 0, loopEnd = 0;
    int transpose = 0, tune = 0; // semitones, cents
    int pitchKeyCenter = 60, pitchKeyTrack = 100;
    int bendUp = 200, bendDown = -200; // cents
    float volume = 0.0f, pan = 0.0f, ampVelTrack = 100.0f;
    SFZEnvelopeParameters ampeg;
    SFZEnvelopeParameters ampegVelTrack{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
};
