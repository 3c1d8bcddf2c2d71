#pragma once

class Track;

// Something that enriches a track's chords with annotations of its own (grips, fingers, harmony).
class TrackAnnotator
{
public:
    virtual ~TrackAnnotator() = default;

    // onlyIfMissing leaves a track alone that already carries this annotator's annotations.
    virtual bool annotate(Track& track, bool onlyIfMissing) = 0;
};
