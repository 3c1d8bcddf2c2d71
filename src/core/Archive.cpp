#include "core/Archive.h"

Archive::Archive(const juce::String& nodeName, Archive* parentNode) : name(nodeName), parent(parentNode) {}

int Archive::getNumChildren() const
{
    return children.size();
}

const juce::String& Archive::getName() const
{
    return name;
}

juce::InputStream* Archive::createInputStream(const juce::String& path)
{
    if (auto* node = findChild(path))
        return node->createEntryStream();
    return nullptr;
}

Archive* Archive::getChild(int index) const
{
    return children[index];
}

Archive* Archive::findChild(const juce::String& path) const
{
    const Archive* node = this;
    auto rest = path.toLowerCase();

    // Walk down while the path has a non-empty first part followed by more; the last part (or a path that
    // is empty, starts with "/" or ends right after its first "/") must equal a child's name exactly.
    for (;;)
    {
        const auto first = rest.upToFirstOccurrenceOf("/", false, false);
        const auto after = rest.fromFirstOccurrenceOf("/", false, false);

        if (first.isEmpty() || after.isEmpty())
            return node->findChildNamed(rest);

        node = node->findChildNamed(first);
        if (node == nullptr)
            return nullptr;
        rest = after;
    }
}

Archive* Archive::findChildNamed(const juce::String& childName) const
{
    for (auto* child : children)
        if (child->name == childName)
            return child;
    return nullptr;
}

void Archive::addPath(const juce::String& entryName, int entryIndex)
{
    Archive* node = this;
    auto rest = entryName.toLowerCase();

    while (rest.isNotEmpty())
    {
        const auto part = rest.upToFirstOccurrenceOf("/", false, false);
        rest = rest.fromFirstOccurrenceOf("/", false, false);
        const bool isLast = rest.isEmpty();

        auto* child = node->findChildNamed(part);
        if (child == nullptr)
            child = node->children.add(node->createChild(part, isLast ? entryIndex : -1));
        if (isLast)
            return;
        node = child;
    }
}
