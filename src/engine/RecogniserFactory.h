#pragma once

#include "recognition/RecognitionProcessor.h"

// Makes the note recogniser for a tracking kind (10 guitar, 20 bass, 30 violin, 40 vocals, 100) and a
// sample rate. This is the one place that names the concrete recogniser.
RecognitionProcessor::Ptr createRecogniser(int trackingKind, int sampleRate);
