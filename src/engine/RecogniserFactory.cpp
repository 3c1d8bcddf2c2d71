#include "engine/RecogniserFactory.h"

RecognitionProcessor::Ptr createRecogniser(int, int)
{
    // No concrete recogniser is built into this library yet: tracking runs without recognition.
    return nullptr;
}
