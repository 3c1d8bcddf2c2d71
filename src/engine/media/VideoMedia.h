#pragma once

#include "engine/media/Media.h"

// A video with sound: its picture is read frame by frame, its sound is mixed into a buffer by whoever
// plays it, pulling the engine's clock towards the sound's position.
//
// Threading: as Media; mixAudio on the audio thread (it allocates nothing for blocks of up to the
// prepared block size; larger blocks get only that many samples), readFrame on the thread that shows
// the picture.
class VideoMedia : public Media
{
public:
    VideoMedia(MediaClock* clock, VideoSource::Ptr source, int frameWidth, int frameHeight,
               int maxBlockSize = 8192, juce::ReferenceCountedObject* reader = nullptr);

    void prepareToPlay(int sampleRate, int blockSize) override;
    int getLengthMs() override { return 0; }

    bool hasVideo() const { return source != nullptr; }

    // Adds the sound, times the gain, into the buffer's first two channels; answers the samples read.
    int mixAudio(juce::AudioBuffer<float>& buffer);

    // Reads one frame of width x height 32-bit pixels; true when all of them arrived.
    bool readFrame(void* destination, int sizeInBytes);

private:
    static constexpr int clockBlendWeight = 20;

    VideoSource::Ptr source;
    juce::AudioBuffer<float> scratch;
    int width, height;
};
