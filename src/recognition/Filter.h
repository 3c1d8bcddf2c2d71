#pragma once

// Base of the spectral filters. Each filter turns one 1024-bin magnitude frame into the peak
// spectrum the harmonic analyser scores and then runs one of the analyser's pass entries; the
// recogniser calls each filter's own process operation, since their parameters differ.
class Filter
{
public:
    virtual ~Filter() = default;
};
