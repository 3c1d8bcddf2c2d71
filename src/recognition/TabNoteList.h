#pragma once

#include "recognition/TabNote.h"

#include <utility>
#include <vector>

// The notes of a chord, in insertion order, owned by the list. Notes that are cleared or removed are kept as
// spares and reused by append and by copying another list in, so a chord that is refilled and copied over
// and over (the recogniser's chords, queue slots, engine events) stops allocating once it has held its
// largest number of notes.
//
// Threading: none of its own; a list is used by one thread at a time. append and copying in allocate only
// while the list grows past every size it has had; clear and removeLast never allocate.
class TabNoteList
{
public:
    TabNoteList() = default;
    TabNoteList(const TabNoteList& other);
    TabNoteList& operator=(const TabNoteList& other);
    TabNoteList(TabNoteList&& other) noexcept { swap(other); }
    TabNoteList& operator=(TabNoteList&& other) noexcept
    {
        swap(other);
        return *this;
    }
    ~TabNoteList();

    int size() const { return count; }
    bool isEmpty() const { return count == 0; }

    // nullptr when the index is out of range.
    TabNote* operator[](int index) const
    {
        return index >= 0 && index < count ? items[(size_t)index] : nullptr;
    }
    TabNote* getFirst() const { return (*this)[0]; }
    TabNote* getLast() const { return (*this)[count - 1]; }

    TabNote* const* begin() const { return items.data(); }
    TabNote* const* end() const { return items.data() + count; }

    // Takes ownership of a note made by the caller and returns it.
    TabNote* add(TabNote* note);
    // Appends a note with default values, reusing a spare when there is one.
    TabNote& append();

    void removeLast();
    void clear();
    // Keeps room for at least this many notes without allocating later.
    void ensureStorageAllocated(int numNotes);

private:
    void swap(TabNoteList& other) noexcept
    {
        items.swap(other.items);
        std::swap(count, other.count);
    }

    std::vector<TabNote*> items; // the first count are the notes, the rest are spares reset to default values
    int count = 0;
};
