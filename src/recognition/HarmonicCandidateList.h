#pragma once

#include "recognition/HarmonicCandidate.h"

#include <memory>

// Fixed storage for the candidates of one analysis pass. The records are allocated once and
// never cleared wholesale: append hands out the next record as it was left, and the caller
// writes the fields it needs.
//
// Threading: construction allocates (message thread); everything else is audio-thread safe.
class HarmonicCandidateList
{
public:
    static constexpr int capacity = 24;

    HarmonicCandidateList() : store(new HarmonicCandidate[capacity]) {}

    int size() const { return count; }
    bool empty() const { return count == 0; }
    bool full() const { return count == capacity; }
    void clear() { count = 0; }

    // The next record; only while not full.
    HarmonicCandidate& append() { return store[count++]; }

    HarmonicCandidate& operator[](int i) { return store[i]; }
    const HarmonicCandidate& operator[](int i) const { return store[i]; }

    HarmonicCandidate* begin() { return store.get(); }
    HarmonicCandidate* end() { return store.get() + count; }

private:
    std::unique_ptr<HarmonicCandidate[]> store;
    int count = 0;
};

// A short list of chosen candidates (at most the five notes of a combination), in choice order.
class CandidateSelection
{
public:
    static constexpr int capacity = 5;

    int size() const { return count; }
    bool empty() const { return count == 0; }
    void clear() { count = 0; }

    void push_back(HarmonicCandidate* c)
    {
        if (count < capacity)
            items[count++] = c;
    }

    HarmonicCandidate* operator[](int i) const { return items[i]; }
    HarmonicCandidate* const* begin() const { return items; }
    HarmonicCandidate* const* end() const { return items + count; }

private:
    HarmonicCandidate* items[capacity] = {};
    int count = 0;
};
