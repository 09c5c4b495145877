/*
 * Exercises a bounded list of notes with their velocities. Entries come in by append, which drops
 * the oldest when the list is full, or by sorted insertion, which refuses instead. Expected orders
 * are compared through a helper that copies the notes from head to tail. Two longer tests repeat
 * many edits to show that nodes can be used again and that look-ups agree with the entries.
 */
#include "engine/graph/NoteList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace vk {
namespace {

std::vector<int> contents(const NoteList& l)
{
    int out[NoteList::kCapacity];
    const int n = l.notes(out, NoteList::kCapacity);
    return std::vector<int>(out, out + n);
}

// Append returns true only for the entry that finds the list empty.
TEST(NoteList, AppendKeepsArrivalOrderAndReportsFirstEntry)
{
    NoteList l;
    EXPECT_TRUE(l.append(60, 100));
    EXPECT_FALSE(l.append(64, 90));
    EXPECT_FALSE(l.append(55, 80));
    EXPECT_EQ(contents(l), (std::vector<int>{60, 64, 55}));
    EXPECT_EQ(l.headNote(), 60);
    EXPECT_EQ(l.tailNote(), 55);
    EXPECT_EQ(l.tailVelocity(), 80);
}

// The list is filled with notes from 1 upwards, so dropping the oldest, note 1, leaves 2 at the
// head and the count unchanged.
TEST(NoteList, AppendToFullListDropsTheOldest)
{
    NoteList l;
    for (int i = 0; i < NoteList::kCapacity; ++i)
        l.append(i + 1, 1);
    ASSERT_TRUE(l.full());
    l.append(100, 1);
    EXPECT_EQ(l.count(), NoteList::kCapacity);
    EXPECT_EQ(l.headNote(), 2);
    EXPECT_EQ(l.tailNote(), 100);
}

TEST(NoteList, InsertSortedKeepsAscendingOrderNewAfterEqual)
{
    NoteList l;
    l.insertSorted(64, 1);
    l.insertSorted(55, 2);
    l.insertSorted(60, 3);
    l.insertSorted(60, 4);
    l.insertSorted(70, 5);
    EXPECT_EQ(contents(l), (std::vector<int>{55, 60, 60, 64, 70}));
    // The second 60 went after the first: removing 60 takes the newest (tail-side) one.
    EXPECT_EQ(l.velocityOf(60), 4);
    // Five entries are in already, so this fills the list exactly and the next insert must return
    // -1.
    for (int i = 0; i < NoteList::kCapacity - 5; ++i)
        ASSERT_EQ(l.insertSorted(1, 1), 0);
    EXPECT_EQ(l.insertSorted(2, 1), -1);
}

// A result of 0 has two meanings: the list was empty, or a note went and others remain. A note not
// found in a filled list gives -1, and removing the last entry gives 1.
TEST(NoteList, RemoveResults)
{
    NoteList l;
    EXPECT_EQ(l.remove(60), 0); // empty list
    l.append(60, 1);
    l.append(62, 1);
    EXPECT_EQ(l.remove(61), -1);
    EXPECT_EQ(l.remove(60), 0);
    EXPECT_EQ(l.remove(62), 1);
    EXPECT_TRUE(l.empty());
    EXPECT_EQ(l.headNote(), -1);
}

TEST(NoteList, NodesAreRecycledThroughManyCycles)
{
    NoteList l;
    for (int round = 0; round < 200; ++round) {
        for (int i = 0; i < 40; ++i)
            l.append((round + i) % 128, 1);
        // Since remove() also returns 0 on an empty list, it is contains() that ends the inner
        // loop there.
        for (int i = 0; i < 128; ++i)
            while (l.remove(i) >= 0 && l.contains(i)) {}
        ASSERT_TRUE(l.empty());
    }
    // A node lost in any round would make one of these inserts fail before the capacity is
    // reached.
    for (int i = 0; i < NoteList::kCapacity; ++i)
        EXPECT_EQ(l.insertSorted(i, 1), 0);
}

// Whether a note is held is answered from per-note counts; through appends
// (also to a full list), sorted inserts, removals, head removals and clears,
// with repeated notes, they must agree with a walk over the entries.
TEST(NoteList, LookUpsAgreeWithTheEntriesThroughMixedEdits)
{
    NoteList l;
    std::mt19937 random(5);
    for (int step = 0; step < 20000; ++step) {
        const int note = static_cast<int>(random() % 12) + 58; // few values: many repeats
        switch (random() % 9) {
        case 0:
        case 1:
        case 2:
            l.append(note, 1 + static_cast<int>(random() % 127));
            break;
        case 3:
            l.insertSorted(note, 7);
            break;
        case 4:
        case 5:
            l.remove(note);
            break;
        case 6:
            l.removeHead();
            break;
        case 7:
            // Clears about once in 576 steps, so the list has time to grow in between.
            if (random() % 64 == 0)
                l.clear();
            break;
        default:
            break;
        }
        const std::vector<int> held = contents(l);
        // Notes 58 to 69 are in use, and 57 and 70 lie just outside. 314 is 58 + 256, so a look-up
        // that kept only the low byte would wrongly find it.
        for (const int n : {-1, 0, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 127, 255, 256, 314})
            ASSERT_EQ(l.contains(n), std::find(held.begin(), held.end(), n) != held.end())
                << "step " << step << " note " << n;
    }
}

TEST(NoteList, NotesOutsideAByteAreNeverFound)
{
    NoteList l;
    l.append(300, 5); // kept as its low byte, 44
    EXPECT_TRUE(l.contains(44));
    EXPECT_FALSE(l.contains(300));
    EXPECT_FALSE(l.contains(-1));
    EXPECT_EQ(l.remove(300), -1);
    EXPECT_EQ(l.remove(44), 1);
    EXPECT_FALSE(l.contains(44));
}

} // namespace
} // namespace vk
