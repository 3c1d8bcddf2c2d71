#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <chrono>
#include <optional>

// Decides which of a hosted editor's size requests the editor follows. It follows the plug-in's own
// requests whenever they come, forth and back, except for two kinds:
// - an echo: a request for a size that the host gave the editor of its own accord a short while ago (a
//   placeholder, or what the window system or the user made of the window). The plug-in only reports what
//   its window was given; that is not a size it wants.
// - a loop: a request to return, within a moment, to a size the editor took from the plug-in shortly
//   before, as a plug-in does that asks for another size after every resize. The editor takes the larger
//   of that size and its own and holds it, following no request until the plug-in has been quiet for a
//   moment; then it takes the last size the plug-in asked for in the hold, unless that is a size of the
//   loop (a plug-in that alternates stays at the larger), and follows again. A user's zoom comes seconds
//   apart, a loop many times a second.
//
// Threading: message thread only.
class EditorSizeSettler
{
public:
    using Size = juce::Point<int>;
    using Clock = std::chrono::steady_clock;

    // How long after a take a return to that size counts as a loop, and how long a hold lasts after
    // the plug-in's last request.
    static constexpr auto loopWindow = std::chrono::milliseconds(1000);
    // How long a size the host gave of its own accord is taken for an echo when the plug-in asks for it.
    static constexpr auto echoWindow = std::chrono::milliseconds(5000);

    /** The host gave the editor this size of its own accord, not following the plug-in. */
    void given(Size size, Clock::time_point now);

    /** The plug-in asks for size while the editor has current: the size to take, if any. */
    std::optional<Size> requested(Size size, Size current, Clock::time_point now);

    /** Asked from time to time, also when the plug-in asks nothing: the size to take now that a hold has
        ended, if any. */
    std::optional<Size> quiet(Size current, Clock::time_point now);

private:
    struct Exchange
    {
        Size size;
        Clock::time_point when;
    };
    static constexpr size_t remembered = 4;
    using Exchanges = std::array<Exchange, remembered>;

    static void remember(Exchanges& list, size_t& next, Size size, Clock::time_point now);
    static bool seenWithin(const Exchanges& list, Size size, Clock::time_point now, Clock::duration window);

    Exchanges taken{}, givenByHost{};
    size_t nextTaken = 0, nextGiven = 0;
    bool holding = false;
    Clock::time_point lastRequest{};
    std::array<Size, 2> loop{};     // the sizes the plug-in went back and forth between as the hold began
    std::optional<Size> lastInHold; // the last size it asked for in the hold
};
