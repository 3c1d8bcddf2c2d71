#include "hosting/vst2/EditorSizeSettler.h"

void EditorSizeSettler::given(juce::Point<int> size)
{
    remember(size);
}

std::optional<juce::Point<int>> EditorSizeSettler::requested(juce::Point<int> size, juce::Point<int> current)
{
    if (stopped || size == current)
        return std::nullopt;
    if (!isRecent(size))
    {
        remember(size);
        return size;
    }
    stopped = true;
    const auto area = [](juce::Point<int> p)
    {
        return (long long)p.x * p.y;
    };
    if (area(size) > area(current))
        return size;
    return std::nullopt;
}

void EditorSizeSettler::remember(juce::Point<int> size)
{
    const auto last = recent[(next + exchanges - 1) % exchanges];
    if (size == last)
        return;
    recent[next] = size;
    next = (next + 1) % exchanges;
}

bool EditorSizeSettler::isRecent(juce::Point<int> size) const
{
    for (const auto& seen : recent)
        if (seen == size)
            return true;
    return false;
}
