#pragma once

#include <juce_core/juce_core.h>

// The framework's WAV reader is handed sample files from banks the user loads; a WAVE_FORMAT_EXTENSIBLE
// format with more channels than its channel set can number (beyond 128 it makes up speaker types past the
// end of their enum) takes it into undefined behaviour while it opens the file. wavHeaderIsSafe walks the
// chunks as that reader does, before it sees them.

/** False when the stream is a WAV file with such a header; true otherwise, also for anything
    that is no WAV file. The stream's position is restored. Threading: any thread but the audio thread. */
bool wavHeaderIsSafe(juce::InputStream& stream);
