#pragma once

#include "dsp/AlignedBuffer.h"

#include <cstdint>
#include <memory>

// Analysis window codes. Codes outside 0..15 are accepted and give an all-zero window.
enum WindowKind : int
{
    rectangularWindow = 0,
    hannRiseFlatWindow = 1,
    hammingWindow = 2,
    hannWindow = 3,
    hannWindowSecondForm = 4,
    blackmanWindow = 5,
    blackmanHarrisWindow = 6,
    gaussianWindow = 7,
    welchWindow = 8,
    hannRiseWelchFallWindow = 9,
    triangularWindow = 10,
    kaiserWindow = 11,
    tukeyWindow = 12,
    adaptiveWindow = 13, // no stored window: the STFT builds its frame around the latest peak
    flatTopWindow = 14,
    exponentialHannWindow = 15,
};

// Every value is computed in double precision and rounded to float once, at the store.
// Windows are built when an STFT is constructed, never per audio block.
std::unique_ptr<AlignedBuffer> createWindow(int kind, uint32_t n);

// Kaiser window with shape parameter beta; n must be at least 2.
std::unique_ptr<AlignedBuffer> createKaiserWindow(double beta, uint32_t n);

// Modified Bessel function of the first kind, order zero, by its power series.
double besselI0(double x);
