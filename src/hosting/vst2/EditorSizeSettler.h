#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>

// Decides which of a hosted editor's size requests the editor follows. A request for a size that the host
// gave the editor of its own accord (a placeholder, or what the window system or the user made of the
// window) is an echo: the plug-in only reports what its window was given, which is not a size it wants,
// and the request is dropped. Any other request is followed while it differs from the last few sizes the
// editor took from the plug-in. A request for one of those means the plug-in alternates: the editor takes
// the larger of that size and its own, and answers no more requests, so a plug-in that asks for one size
// after the other cannot resize its window for ever.
//
// Threading: message thread only.
class EditorSizeSettler
{
public:
    using Size = juce::Point<int>;

    /** The host gave the editor this size of its own accord, not following the plug-in. */
    void given(Size size);

    /** The plug-in asks for size while the editor has current: the size to take, if any. */
    std::optional<Size> requested(Size size, Size current);

private:
    static constexpr size_t remembered = 4;
    using Sizes = std::array<Size, remembered>;

    static void remember(Sizes& list, size_t& next, Size size);
    static bool contains(const Sizes& list, Size size);

    Sizes taken{}, givenByHost{};
    size_t nextTaken = 0, nextGiven = 0;
    bool stopped = false; // the plug-in alternated: no request is answered any more
};
