#pragma once

// The embedded piano bank, decoded as the program was built (tools/piano-samples): its "grandpiano.sfz"
// sample map and, for each sample the map names, the left channel of its decoded sound, the channel the
// sampler plays to both outputs. All of it lies in the program's read-only data, so nothing is decoded or
// copied when the bank is made.
namespace TestPianoBankData
{
struct Sample
{
    const char* path; // in the bank's archive, in lower case
    int numFrames;
    const float* frames;
};

/** The sample map's text. */
const char* getSampleMap();
int getNumSamples();
const Sample& getSample(int index);
/** Where all the samples lie, one after the other. */
const void* getDataBegin();
const void* getDataEnd();
} // namespace TestPianoBankData
