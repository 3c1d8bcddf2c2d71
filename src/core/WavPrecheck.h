#pragma once

#include <juce_core/juce_core.h>

// The framework's WAV reader is handed sample files from banks the user loads; two kinds of header take it
// into undefined behaviour, an endless loop or a read past their end while it opens them:
// - a WAVE_FORMAT_EXTENSIBLE format with more channels than its channel set can number (beyond 128 it
//   makes up speaker types past the end of their enum),
// - an "axml" or "iXML" chunk, whose text it parses as XML (see OutsideXml.h for the texts its parser
//   cannot take).
// wavHeaderIsSafe walks the chunks as that reader does, before it sees them.

/** False when the stream is a WAV file with one of the headers above; true otherwise, also for anything
    that is no WAV file. The stream's position is restored. Threading: any thread but the audio thread. */
bool wavHeaderIsSafe(juce::InputStream& stream);
