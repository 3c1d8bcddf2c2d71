#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <chrono>
#include <optional>

// Decides which of a hosted editor's size requests the editor follows. It follows the plug-in's own
// requests whenever they come, forth and back, except for two kinds:
// - an echo: a request for a size that the host gave the editor of its own accord a short while ago (a
//   placeholder, or what the window system or the user made of the window). The plug-in only reports what
//   its window was given; that is not a size it wants. A size the plug-in had itself, which the window
//   system hands back late, is no such gift.
// - a loop: a request to return, soon after, to a size the editor took from the plug-in shortly before, as
//   a plug-in does that asks for another size after every resize, and as quick zoom steps forth and back do.
//   The editor takes the larger of that size and its own and holds it, following no request until the
//   plug-in has been quiet for a moment; then it takes the last size the plug-in asked for, and follows
//   again. A plug-in that answers that size soon after by asking for the loop's other flips by itself: its
//   loops end at the larger until it has been quiet for a moment. A user's zoom comes seconds apart, a
//   loop many times a second.
// "Soon after a take" counts in the plug-in's idle turns as well as in time: on a loaded machine a plug-in
// answers a resize at its next turn, which can come seconds later, and a starved window system tells it of
// the resize only several turns later, within moments.
//
// Threading: message thread only.
class EditorSizeSettler
{
public:
    using Size = juce::Point<int>;
    using Clock = std::chrono::steady_clock;

    /** When something happens: the time, and how many idle turns the plug-in has been given so far. */
    struct Moment
    {
        Clock::time_point time;
        long turn = 0;
    };

    // Within either of these after a take, a return to that size counts as a loop. A hold ends once the
    // plug-in has asked nothing for loopWindow.
    static constexpr auto loopWindow = std::chrono::milliseconds(1000);
    static constexpr long loopTurns = 3;
    // How long a size the host gave of its own accord is taken for an echo when the plug-in asks for it.
    static constexpr auto echoWindow = std::chrono::milliseconds(5000);

    /** The editor took this size from the plug-in as its editor opened, without a request. */
    void opened(Size size, Moment now);

    /** The host gave the editor this size of its own accord, not following the plug-in. */
    void given(Size size, Moment now);

    /** The plug-in asks for size while the editor has current: the size to take, if any. */
    std::optional<Size> requested(Size size, Size current, Moment now);

    /** Asked at every idle turn, also when the plug-in asks nothing: the size to take now that a hold has
        ended, if any. */
    std::optional<Size> quiet(Size current, Moment now);

private:
    struct Exchange
    {
        Size size;
        Moment when;
    };
    static constexpr size_t remembered = 4;
    struct Exchanges
    {
        std::array<Exchange, remembered> list{};
        size_t next = 0;

        void remember(Size size, Moment now);
        const Exchange* find(Size size) const;
    };

    static bool soonAfter(Moment take, Moment now);
    bool isLoopSize(Size size) const;

    Exchanges taken, givenByHost;
    bool holding = false;
    Moment lastRequest{};
    std::array<Size, 2> loop{};        // the sizes the plug-in went back and forth between as the hold began
    std::optional<Size> lastInHold;    // the last size it asked for in the hold, unless the editor took it
    std::optional<Exchange> quietTake; // the size taken as the last hold ended, until the next request
    bool flips = false; // it answered such a size by returning to the loop's other, and has not paused since
};
