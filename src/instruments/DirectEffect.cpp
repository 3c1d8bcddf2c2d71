/*
 * Prepares the pass-through effect for two channels in and two out.
 */
#include "instruments/DirectEffect.h"

DirectEffect::DirectEffect() : Effect("Direct", "Direct throughput") {}

void DirectEffect::prepareToPlay(double sampleRate, int blockSize)
{
    // The buses are reset only when the counts differ; otherwise only the rate and block size
    // change.
    if (getTotalNumInputChannels() != 2 || getTotalNumOutputChannels() != 2)
        setPlayConfigDetails(2, 2, sampleRate, blockSize);
    else
        setRateAndBufferSizeDetails(sampleRate, blockSize);
}
