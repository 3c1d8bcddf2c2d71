#include "hosting/vst2/EditorSizeSettler.h"

namespace
{
long long area(EditorSizeSettler::Size size)
{
    return (long long)size.x * size.y;
}
} // namespace

void EditorSizeSettler::opened(Size size, Moment now)
{
    taken.remember(size, now);
}

void EditorSizeSettler::given(Size size, Moment now)
{
    if (taken.find(size) == nullptr)
        givenByHost.remember(size, now);
}

std::optional<EditorSizeSettler::Size> EditorSizeSettler::requested(Size size, Size current, Moment now)
{
    if (size == current)
    {
        lastInHold.reset(); // it is content with what it has
        return std::nullopt;
    }
    if (const auto* gift = givenByHost.find(size); gift != nullptr && now.time - gift->when.time < echoWindow)
        return std::nullopt;

    if (holding && now.time - lastRequest.time < loopWindow)
    {
        lastRequest = now;
        lastInHold = size;
        return std::nullopt;
    }
    // A plug-in that flips goes on asking without a pause. Once it has been quiet, the next loop may be a
    // user's quick zoom steps: it is judged by what the plug-in does in it.
    if (!soonAfter(lastRequest, now))
        flips = false;
    holding = false;
    lastInHold.reset();
    lastRequest = now;

    // Given the last size it asked for as a loop went quiet, it asks at once to return to the loop's other:
    // it flips by itself. Its loops end at the larger for as long as it goes on without a pause. It answers
    // at one of its next turns, which a starved window system can make many, all within moments.
    const bool flipsBack = quietTake && now.turn > quietTake->when.turn && soonAfter(quietTake->when, now) &&
                           isLoopSize(quietTake->size) && isLoopSize(size) && size != quietTake->size;
    quietTake.reset();
    flips = flips || flipsBack;

    if (const auto* before = taken.find(size);
        flipsBack || (before != nullptr && soonAfter(before->when, now)))
    {
        holding = true;
        if (!flipsBack)
            loop = {size, current};
        if (area(size) <= area(current))
        {
            lastInHold = size;
            return std::nullopt;
        }
    }
    taken.remember(size, now);
    return size;
}

std::optional<EditorSizeSettler::Size> EditorSizeSettler::quiet(Size current, Moment now)
{
    if (!holding || now.time - lastRequest.time < loopWindow)
        return std::nullopt;
    holding = false;
    auto last = lastInHold;
    lastInHold.reset();
    // A plug-in that flips stays at the loop's larger size, also when the window system moved the editor in
    // the hold. Any other has told its last size.
    if (flips && last && isLoopSize(*last))
        last = area(loop[0]) > area(loop[1]) ? loop[0] : loop[1];
    if (!last || *last == current)
        return std::nullopt;
    taken.remember(*last, now);
    quietTake = Exchange{*last, now};
    return last;
}

bool EditorSizeSettler::isLoopSize(Size size) const
{
    return size == loop[0] || size == loop[1];
}

bool EditorSizeSettler::soonAfter(Moment take, Moment now)
{
    // An answer at one of its next turns; one in the same turn is the plug-in's own doing.
    const auto turns = now.turn - take.turn;
    return now.time - take.time < loopWindow || (turns >= 1 && turns <= loopTurns);
}

void EditorSizeSettler::Exchanges::remember(Size size, Moment now)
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

const EditorSizeSettler::Exchange* EditorSizeSettler::Exchanges::find(Size size) const
{
    for (const auto& seen : list)
        if (seen.size == size)
            return &seen;
    return nullptr;
}
