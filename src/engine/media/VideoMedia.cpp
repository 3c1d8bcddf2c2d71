/*
 * Mixes a video source's sound into the caller's buffer through a scratch buffer sized for the
 * largest block. After each block that read any sound, it nudges the media clock to the source's
 * position. Picture frames are read straight from the source.
 */
#include "engine/media/VideoMedia.h"

#include <algorithm>

VideoMedia::VideoMedia(MediaClock* mediaClock, VideoSource::Ptr videoSource, int frameWidth, int frameHeight,
                       int maxBlockSize, juce::ReferenceCountedObject* mediaReader)
    : Media(mediaClock, mediaReader), source(std::move(videoSource)), scratch(2, std::max(1, maxBlockSize)),
      width(frameWidth), height(frameHeight)
{
}

void VideoMedia::prepareToPlay(int, int blockSize)
{
    // Scratch only ever grows here.
    if (blockSize > scratch.getNumSamples())
        scratch.setSize(2, blockSize);
}

int VideoMedia::mixAudio(juce::AudioBuffer<float>& buffer)
{
    const int wanted = std::min(buffer.getNumSamples(), scratch.getNumSamples());
    if (wanted <= 0 || source == nullptr)
        return 0;

    scratch.clear(0, wanted);
    // A source answer outside 0..wanted is clamped, so at most wanted samples are added.
    const int read = std::clamp(source->readAudio(scratch, wanted), 0, wanted);
    if (read > 0)
    {
        if (clock != nullptr)
            clock->setPosition(source->getPositionSeconds(), clockBlendWeight);

        const float g = gain.load();
        for (int ch = 0; ch < std::min(2, buffer.getNumChannels()); ++ch)
            buffer.addFrom(ch, 0, scratch, ch, 0, read, g);
    }
    return read;
}

bool VideoMedia::readFrame(void* destination, int sizeInBytes)
{
    if (source == nullptr || width < 1 || height < 1)
        return false;

    // Computed in 64 bits so that large frame sizes cannot overflow int; 1920 x 1080 x 4 gives
    // 8294400 bytes.
    const juce::int64 frameBytes = (juce::int64)width * height * 4;
    if ((juce::int64)sizeInBytes < frameBytes)
        return false;
    return source->readFrame(destination, sizeInBytes) == frameBytes;
}
