#include "hosting/vst2/EditorSizeSettler.h"

void EditorSizeSettler::given(Size size)
{
    remember(givenByHost, nextGiven, size);
}

std::optional<EditorSizeSettler::Size> EditorSizeSettler::requested(Size size, Size current)
{
    if (stopped || size == current || contains(givenByHost, size))
        return std::nullopt;
    if (!contains(taken, size))
    {
        remember(taken, nextTaken, size);
        return size;
    }
    stopped = true;
    const auto area = [](Size p)
    {
        return (long long)p.x * p.y;
    };
    if (area(size) > area(current))
        return size;
    return std::nullopt;
}

void EditorSizeSettler::remember(Sizes& list, size_t& next, Size size)
{
    if (contains(list, size))
        return;
    list[next] = size;
    next = (next + 1) % remembered;
}

bool EditorSizeSettler::contains(const Sizes& list, Size size)
{
    for (const auto& seen : list)
        if (seen == size)
            return true;
    return false;
}
