#pragma once

#include <juce_core/juce_core.h>

// A read-only folder tree: one node per part of an entry's path, folders and leaves alike. Names are stored
// in lower case and paths are looked up without regard to case; paths are "/"-separated and relative to the
// node asked ("a/b.txt", never "root/a/b.txt"). Nodes are only added while a tree is built.
//
// Threading: a tree is built, read and deleted on one thread at a time; a built tree never changes.
class Archive
{
public:
    virtual ~Archive() = default;

    virtual int getNumChildren() const;
    virtual const juce::String& getName() const;

    // A new stream over this node's own entry, owned by the caller; null when the node has none.
    virtual juce::InputStream* createEntryStream() = 0;

    // A new stream over the entry of the node at path below this one, owned by the caller; null when there
    // is no such node or it has no entry.
    virtual juce::InputStream* createInputStream(const juce::String& path);

    // The child at index (the node keeps it), or null outside 0..count-1.
    Archive* getChild(int index) const;
    Archive* getParent() const { return parent; }

    // The node at path below this one, or null.
    Archive* findChild(const juce::String& path) const;

protected:
    Archive(const juce::String& nodeName, Archive* parentNode);

    // Adds one entry of the tree's source: one node per path part that is missing yet. Of two entries whose
    // lower-cased names are equal, the first keeps the node.
    void addPath(const juce::String& entryName, int entryIndex);

    // A new node of the concrete kind, for addPath.
    virtual Archive* createChild(const juce::String& childName, int entryIndex) = 0;

private:
    Archive* findChildNamed(const juce::String& childName) const;

    juce::String name;
    Archive* parent = nullptr;
    juce::OwnedArray<Archive> children;

    JUCE_DECLARE_NON_COPYABLE(Archive)
};
