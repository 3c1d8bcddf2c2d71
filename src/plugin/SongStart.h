#pragma once

#include <juce_core/juce_core.h>

// A processor that VSTWrapper tells where the host's song starts: a host runs its plug-ins for a while
// before it starts a song (an export's run-up differs from export to export), and what the processor
// plays of the song must not depend on that.
//
// Threading: songStartsAt on the processing thread, before the block that starts at songSample; it takes
// no lock and allocates nothing.
class SongStart
{
public:
    virtual ~SongStart() = default;
    virtual void songStartsAt(juce::int64 songSample) = 0;
};
