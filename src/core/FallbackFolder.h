#pragma once

#include "core/OpenFolder.h"

#include <juce_core/juce_core.h>

// Where the standalone program keeps what must be written even when the user folder cannot be (a full
// disk, a read-only folder): the mark of a run, the crash record and the plug-ins left out. It is a folder
// of the user's runtime folder ($XDG_RUNTIME_DIR, or a folder of the user's own in /tmp where none is set),
// one for each user folder, so that runs on other user folders never count as this one's. It lasts as
// long as the user's session, which is as long as those records are needed.
//
// The name in /tmp is one anyone can predict and take first. So the folder is used only once it is opened
// and found, with the one above it, to be a folder of the user's own (no link, no file) that no other user
// can write in, the folder itself also closed to their reading; every file in it is then reached through
// that opened folder (OpenFolder). Anything else at either place is never read, written or removed from.
// The one above may be a link the user made (no other user can make one of the user's), to a folder that
// passes the same checks once opened.
//
// Threading: any thread except the audio thread (file I/O); open(parent, folder) also in a signal handler.
namespace FallbackFolder
{
/** The fallback folder of the user folder; nothing is made. */
juce::File of(const juce::File& userFolder);

enum class Opening
{
    findOnly,        // a missing folder is not made (it holds nothing to read)
    makeWhereMissing // it, and the one above it, are made readable by the user only where missing
};

/** The folder, open where it can be had; whyNot, when given, then receives why not in the user's words
    (empty for a folder that is only missing and not made). */
OpenFolder open(const juce::File& folder, Opening opening, juce::String* whyNot = nullptr);

/** The same for the folder of that name in the one above it (a path), made where missing: the open
    folder's descriptor, or -1. Async-signal-safe. */
int open(const char* parent, const char* name);
} // namespace FallbackFolder
