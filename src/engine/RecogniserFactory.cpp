/*
 * Every tracking kind gets the same recogniser class, built with that kind and sample rate.
 */
#include "engine/RecogniserFactory.h"

#include "recognition/GuitarRecognitionProcessor4.h"

RecognitionProcessor::Ptr createRecogniser(int trackingKind, int sampleRate)
{
    return new GuitarRecognitionProcessor4(trackingKind, sampleRate);
}
