#include "hosting/vst2/EditorSizeSettler.h"

namespace
{
long long area(EditorSizeSettler::Size size)
{
    return (long long)size.x * size.y;
}
} // namespace

void EditorSizeSettler::given(Size size, Clock::time_point now)
{
    remember(givenByHost, nextGiven, size, now);
}

std::optional<EditorSizeSettler::Size> EditorSizeSettler::requested(Size size, Size current,
                                                                    Clock::time_point now)
{
    if (size == current)
    {
        lastInHold.reset(); // it is content with what it has
        return std::nullopt;
    }
    if (seenWithin(givenByHost, size, now, echoWindow))
        return std::nullopt;

    if (holding && now - lastRequest < loopWindow)
    {
        lastRequest = now;
        lastInHold = size;
        return std::nullopt;
    }
    holding = false;
    lastInHold.reset();
    lastRequest = now;

    if (seenWithin(taken, size, now, loopWindow))
    {
        holding = true;
        loop = {size, current};
        if (area(size) <= area(current))
            return std::nullopt;
    }
    remember(taken, nextTaken, size, now);
    return size;
}

std::optional<EditorSizeSettler::Size> EditorSizeSettler::quiet(Size current, Clock::time_point now)
{
    if (!holding || now - lastRequest < loopWindow)
        return std::nullopt;
    holding = false;
    const auto last = lastInHold;
    lastInHold.reset();
    if (!last || *last == current || *last == loop[0] || *last == loop[1])
        return std::nullopt;
    remember(taken, nextTaken, *last, now);
    return last;
}

void EditorSizeSettler::remember(Exchanges& list, size_t& next, Size size, Clock::time_point now)
{
    for (auto& seen : list)
        if (seen.size == size)
        {
            seen.when = now;
            return;
        }
    list[next] = {size, now};
    next = (next + 1) % remembered;
}

bool EditorSizeSettler::seenWithin(const Exchanges& list, Size size, Clock::time_point now,
                                   Clock::duration window)
{
    for (const auto& seen : list)
        if (seen.size == size && now - seen.when < window)
            return true;
    return false;
}
