/*
 * A list owning TabNote pointers, where the entries past count are reset spares. Clearing keeps
 * them, and appending or copying in reuses them before allocating.
 */
#include "recognition/TabNoteList.h"

#include <algorithm>
#include <memory>

TabNoteList::TabNoteList(const TabNoteList& other)
{
    *this = other;
}

TabNoteList& TabNoteList::operator=(const TabNoteList& other)
{
    if (this == &other)
        return *this;

    clear();
    // clear resets the notes without freeing them, so each append reuses a spare before any new
    // note is made.
    ensureStorageAllocated(other.count);
    for (const auto* note : other)
        append() = *note;
    return *this;
}

TabNoteList::~TabNoteList()
{
    for (auto* note : items)
        delete note;
}

TabNote* TabNoteList::add(TabNote* note)
{
    // If the vector insert throws, owned deletes the note; otherwise ownership passes to the list.
    // Inserting at count puts the note ahead of the spares.
    std::unique_ptr<TabNote> owned(note); // deleted if the list cannot grow
    items.insert(items.begin() + count, note);
    ++count;
    return owned.release();
}

TabNote& TabNoteList::append()
{
    // Grows only when no spare is left.
    if (count == (int)items.size())
        ensureStorageAllocated(count + 1);
    return *items[(size_t)count++];
}

void TabNoteList::removeLast()
{
    // The note is reset, not freed, so it waits as a spare.
    if (count > 0)
        *items[(size_t)--count] = TabNote();
}

void TabNoteList::clear()
{
    while (count > 0)
        removeLast();
}

void TabNoteList::ensureStorageAllocated(int numNotes)
{
    if (numNotes <= (int)items.size())
        return;
    // Reserving at least double keeps growth amortised: 4 slots that need 5 reserve 8 but create
    // only one new spare.
    items.reserve(std::max(items.size() * 2, (size_t)numNotes));
    while ((int)items.size() < numNotes)
        items.push_back(std::make_unique<TabNote>().release()); // room is reserved: push_back cannot throw
}
