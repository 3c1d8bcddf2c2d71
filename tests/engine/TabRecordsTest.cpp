/*
 * Tests the default state, copying and assignment of TabNote, TabChord and EngineEvent, and how a
 * TabNoteList reuses its notes. makeNote and makeChord fill every field with distinctive values,
 * giving some notes a property map. expectSameNote and expectSameChord compare field by field and
 * also require distinct note and map objects, so a copy that shares storage with its source fails.
 * Parameterised suites run assignment over every pairing of present and absent maps and over
 * growing, shrinking and empty note lists.
 */
#include "engine/EngineEvent.h"
#include "recognition/TabChord.h"
#include "recognition/TabNote.h"

#include <gtest/gtest.h>

namespace
{
// The fret also sets time (100 + fret) and, when a map is requested, the value under key 7, so
// notes with different frets differ in three places. Key 1 always maps to 2.
TabNote makeNote(int fret, bool withProperties)
{
    TabNote note;
    note.time = 100 + fret;
    note.stringIndex = 3;
    note.fret = (uint8_t)fret;
    note.velocity = 90;
    note.kind = 4;
    note.tieCount = 1;
    note.finger = 2;
    note.duration = 250;
    if (withProperties)
        note.properties = std::make_unique<TabNote::Properties>(TabNote::Properties{{1, 2}, {7, fret}});
    return note;
}

void expectSameNote(const TabNote& a, const TabNote& b)
{
    EXPECT_EQ(a.time, b.time);
    EXPECT_EQ(a.stringIndex, b.stringIndex);
    EXPECT_EQ(a.fret, b.fret);
    EXPECT_EQ(a.velocity, b.velocity);
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.tieCount, b.tieCount);
    EXPECT_EQ(a.finger, b.finger);
    EXPECT_EQ(a.duration, b.duration);
    ASSERT_EQ(a.properties == nullptr, b.properties == nullptr);
    if (a.properties != nullptr)
    {
        // Equal maps at different addresses show that the map was duplicated, not shared through
        // the pointer.
        EXPECT_NE(a.properties.get(), b.properties.get()) << "property maps must not be shared";
        EXPECT_EQ(*a.properties, *b.properties);
    }
}

// Notes get frets 1 to numNotes. Notes at even indices carry a map and odd ones do not, so with 4
// notes, note 2 maps key 7 to 3 and note 3 has no map.
TabChord makeChord(int numNotes)
{
    TabChord chord;
    for (int i = 0; i < numNotes; ++i)
        chord.notes.add(new TabNote(makeNote(i + 1, i % 2 == 0)));
    chord.kind = 3;
    chord.time = 1234;
    chord.value = 0.25f;
    chord.flagByte = 9;
    chord.chordName = 300;
    chord.barByte = 0x35;
    chord.handPosition = 4;
    chord.key = 7;
    chord.spareByte = 11;
    chord.tuning = Tuning({38, 45, 50, 55, 59, 64});
    chord.tuning.capo = 3;
    chord.tuning.transpose = -2;
    chord.tuning.fixedVelocity = 100;
    return chord;
}

void expectSameChord(const TabChord& a, const TabChord& b)
{
    ASSERT_EQ(a.notes.size(), b.notes.size());
    for (int i = 0; i < a.notes.size(); ++i)
    {
        // Compares the stored pointers: distinct addresses mean the copy made its own notes.
        EXPECT_NE(a.notes[i], b.notes[i]) << "notes must not be shared";
        expectSameNote(*a.notes[i], *b.notes[i]);
    }
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.time, b.time);
    EXPECT_EQ(a.value, b.value);
    EXPECT_EQ(a.flagByte, b.flagByte);
    EXPECT_EQ(a.chordName, b.chordName);
    EXPECT_EQ(a.barByte, b.barByte);
    EXPECT_EQ(a.handPosition, b.handPosition);
    EXPECT_EQ(a.key, b.key);
    EXPECT_EQ(a.spareByte, b.spareByte);
    EXPECT_EQ(a.tuning, b.tuning);
}

TEST(TabNote, DefaultIsAllZeroWithoutProperties)
{
    const TabNote note;
    expectSameNote(note, TabNote());
    EXPECT_EQ(note.time, 0);
    EXPECT_EQ(note.fret, 0);
    EXPECT_EQ(note.duration, 0);
    EXPECT_EQ(note.properties, nullptr);
}

TEST(TabNote, CopyConstructionDeepCopiesProperties)
{
    TabNote source = makeNote(5, true);
    TabNote copy(source);
    expectSameNote(copy, source);

    (*copy.properties)[1] = 99;
    EXPECT_EQ(source.properties->at(1), 2);
}

struct NoteAssignCase
{
    const char* name;
    bool targetHasProperties;
    bool sourceHasProperties;
};

class TabNoteAssignment : public ::testing::TestWithParam<NoteAssignCase>
{
};

// In none_to_map, expectSameNote requires the target's map to be gone after assignment, because
// the source has none.
TEST_P(TabNoteAssignment, ReplacesFieldsAndOwnsItsMap)
{
    const auto& c = GetParam();
    TabNote target = makeNote(1, c.targetHasProperties);
    const TabNote source = makeNote(12, c.sourceHasProperties);

    target = source;
    expectSameNote(target, source);

    // A map is present only when the source had one, and then key 7 holds 12, the fret it was
    // built with.
    if (target.properties != nullptr)
    {
        (*target.properties)[7] = -1;
        EXPECT_EQ(source.properties->at(7), 12);
    }
}

// The name function gives each instance a readable suffix such as map_to_none.
INSTANTIATE_TEST_SUITE_P(Maps, TabNoteAssignment,
                         ::testing::Values(NoteAssignCase{"none_to_none", false, false},
                                           NoteAssignCase{"map_to_none", false, true},
                                           NoteAssignCase{"none_to_map", true, false},
                                           NoteAssignCase{"map_to_map", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The comparison with a copy taken beforehand would fail if assignment released the note's own map
// before reading it.
TEST(TabNote, SelfAssignmentKeepsTheNote)
{
    TabNote note = makeNote(4, true);
    const TabNote expected = note;
    auto& alias = note;
    note = alias;
    expectSameNote(note, expected);
}

// A default chord has kind 1 and key 255, not zero; the assignment test below resets its target to
// these values.
TEST(TabChord, DefaultValues)
{
    const TabChord chord;
    EXPECT_EQ(chord.notes.size(), 0);
    EXPECT_EQ(chord.kind, 1);
    EXPECT_EQ(chord.time, 0);
    EXPECT_EQ(chord.value, 0.0f);
    EXPECT_EQ(chord.chordName, 0);
    EXPECT_EQ(chord.key, 255);
    EXPECT_EQ(chord.tuning, Tuning());
}

TEST(TabChord, CopyConstructionIsDeep)
{
    const TabChord source = makeChord(3);
    TabChord copy(source);
    expectSameChord(copy, source);

    copy.notes[0]->fret = 77;
    (*copy.notes[0]->properties)[1] = 5;
    EXPECT_EQ(source.notes[0]->fret, 1);
    EXPECT_EQ(source.notes[0]->properties->at(1), 2);
}

struct ChordAssignCase
{
    int targetNotes;
    int sourceNotes;
};

class TabChordAssignment : public ::testing::TestWithParam<ChordAssignCase>
{
};

TEST_P(TabChordAssignment, ReplacesTheWholeContent)
{
    const auto& c = GetParam();
    TabChord target = makeChord(c.targetNotes);
    // Resetting these fields makes them differ from makeChord's values, so the assignment must
    // actually overwrite them.
    target.kind = 1;
    target.key = 255;
    target.tuning = Tuning();
    const TabChord source = makeChord(c.sourceNotes);

    target = source;
    expectSameChord(target, source);

    // Writing through the target's notes must leave the source's frets at 1, 2, and so on, as
    // makeChord set them.
    for (auto* note : target.notes)
        note->fret = 99;
    for (int i = 0; i < source.notes.size(); ++i)
        EXPECT_EQ(source.notes[i]->fret, i + 1);
}

// The cases cover shrinking, growing, filling an empty list, emptying a full one, and empty to
// empty.
INSTANTIATE_TEST_SUITE_P(NoteCounts, TabChordAssignment,
                         ::testing::Values(ChordAssignCase{5, 2}, ChordAssignCase{2, 5},
                                           ChordAssignCase{0, 3}, ChordAssignCase{4, 0},
                                           ChordAssignCase{0, 0}));

TEST(TabChord, SelfAssignmentKeepsNotes)
{
    TabChord chord = makeChord(4);
    const TabChord expected = chord;
    auto& alias = chord;
    chord = alias;
    expectSameChord(chord, expected);
}

TEST(EngineEvent, DefaultHoldsDefaultChordAndNoActor)
{
    const EngineEvent event;
    EXPECT_EQ(event.actor, nullptr);
    EXPECT_EQ(event.chord.notes.size(), 0);
    EXPECT_EQ(event.chord.kind, 1);
}

TEST(EngineEvent, CopyIsDeepAndKeepsActor)
{
    // The actor is checked only by address: every copy must carry the same pointer.
    auto* actor = reinterpret_cast<TactusActor*>(0x1000);
    EngineEvent source(makeChord(2), EngineEvent::noteChanges, actor);

    EngineEvent assigned;
    assigned = source;
    const EngineEvent constructed(source);

    for (const EngineEvent* copy : std::initializer_list<const EngineEvent*>{&assigned, &constructed})
    {
        // 7 is the kind expected for an event built with EngineEvent::noteChanges.
        EXPECT_EQ(copy->kind, 7);
        EXPECT_EQ(copy->actor, actor);
        expectSameChord(copy->chord, source.chord);
    }

    auto& alias = source;
    source = alias;
    EXPECT_EQ(source.chord.notes.size(), 2);
    EXPECT_EQ(source.kind, 7);
}
} // namespace

// Notes that leave a list stay with it as spares: refilling and copying into a list reuse them, with none of
// their old values, and notes added from outside keep their place in the order.
TEST(TabNoteList, ReusesItsNotesWithoutTheirOldValues)
{
    TabNoteList list;
    const TabChord big = makeChord(4);
    // Copying the chord's four notes fills the list, and first keeps the address of the list's own
    // note 0.
    list = big.notes;
    const TabNote* first = list[0];

    list.clear();
    EXPECT_TRUE(list.isEmpty());
    // After clear, append hands back that same note, reset to a zero fret and no map instead of
    // fret 1 and its map.
    TabNote& reused = list.append();
    EXPECT_EQ(&reused, first);
    EXPECT_EQ(reused.fret, 0);
    EXPECT_EQ(reused.properties, nullptr);

    auto* outside = new TabNote(makeNote(42, false));
    // add returns the note it was given and places it after the reused one.
    EXPECT_EQ(list.add(outside), outside);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[1], outside);

    // Removing the last two notes, outside and then the reused one, returns both to the spares
    // before the list is refilled from the chord.
    list.removeLast();
    list.removeLast();
    list = big.notes;
    ASSERT_EQ(list.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list[i]->fret, big.notes[i]->fret);
    EXPECT_EQ(list[0], first);   // the notes it held, in their order
    EXPECT_EQ(list[1], outside); // and the note added from outside
    // Note 2 of the chord has a map holding its fret 3 under key 7. Note 3 has none, so whichever
    // note the list reuses there must not keep a map.
    ASSERT_NE(list[2]->properties, nullptr);
    EXPECT_EQ(list[2]->properties->at(7), 3);
    EXPECT_EQ(list[3]->properties, nullptr);
}

// Any index outside 0 to size - 1, negative ones included, returns null, and getFirst and getLast
// on an empty list return null.
TEST(TabNoteList, IndexOutsideTheNotesGivesNull)
{
    const TabChord chord = makeChord(2);
    for (int index : {-1, 2, 100})
        EXPECT_EQ(chord.notes[index], nullptr) << index;
    EXPECT_EQ(TabNoteList().getFirst(), nullptr);
    EXPECT_EQ(TabNoteList().getLast(), nullptr);
    EXPECT_EQ(chord.notes.getLast(), chord.notes[1]);
}

// Move construction keeps the same note objects, so the moved list's element 0 is the address the
// chord held.
TEST(TabNoteList, MoveTakesTheNotes)
{
    TabChord chord = makeChord(3);
    const TabNote* first = chord.notes[0];
    TabNoteList moved(std::move(chord.notes));
    ASSERT_EQ(moved.size(), 3);
    EXPECT_EQ(moved[0], first);
}
