#pragma once

#include <juce_core/juce_core.h>

// Where the standalone program keeps what must be written even when the user folder cannot be (a full
// disk, a read-only folder): the mark of a run, the crash record and the plug-ins left out. It is a folder
// of the user's runtime folder ($XDG_RUNTIME_DIR, or a folder of the user's own in /tmp where none is set),
// one for each user folder, so that runs on other user folders never count as this one's. It lasts as
// long as the user's session, which is as long as those records are needed.
//
// Threading: any thread except the audio thread (file I/O).
namespace FallbackFolder
{
/** The fallback folder of the user folder; nothing is made. */
juce::File of(const juce::File& userFolder);

/** Makes the folder and the one above it where they are missing, readable by the user only; false when
    either cannot be made or is not the user's own folder (a name in /tmp anyone could take first). */
bool make(const juce::File& folder);
/** The same for a folder and the one above it given as paths; async-signal-safe. */
bool make(const char* parent, const char* folder);
} // namespace FallbackFolder
