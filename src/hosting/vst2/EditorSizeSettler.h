#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>

// Decides which of a hosted editor's size requests the editor follows. A request is followed only when it
// differs from the sizes of the last few exchanges (sizes asked for and sizes given). A request for one of
// those sizes means the plug-in alternates: the editor takes the larger of that size and its own, and
// answers no more requests, so a plug-in that asks for one size after the other cannot resize its window
// for ever.
//
// Threading: message thread only.
class EditorSizeSettler
{
public:
    /** The editor now has this size. */
    void given(juce::Point<int> size);

    /** The plug-in asks for size while the editor has current: the size to take, if any. */
    std::optional<juce::Point<int>> requested(juce::Point<int> size, juce::Point<int> current);

private:
    void remember(juce::Point<int> size);
    bool isRecent(juce::Point<int> size) const;

    static constexpr size_t exchanges = 4;
    std::array<juce::Point<int>, exchanges> recent{};
    size_t next = 0;
    bool stopped = false; // the plug-in alternated: no request is answered any more
};
