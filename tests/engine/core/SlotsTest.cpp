/*
 * Checks the slot table against a copy of its own in both directions: from a slot number to its
 * SlotInfo, and from a group, type and instance to the slot number. A row's position in kRows is
 * its slot number, so inserting or moving a row shifts the expected number of others. The tests
 * take the rows themselves, then chosen misses, then every triple in a range slightly wider than
 * the table's.
 */
#include "engine/core/Module.h"

#include <gtest/gtest.h>

namespace vk {
namespace {

// blockWords may be 0 or -1 as well as a length; the table keeps these two apart, so they are not
// interchangeable.
struct Row {
    int group, type, instance, blockWords, inputs;
};
// The 41 module slots: group, type, instance, block words, inputs.
constexpr Row kRows[kSlotCount] = {
    {0, 1, 0, 6, 0},    {0, 2, 0, 39, 1},   {0, 3, 0, 20, 6},   {0, 3, 1, 20, 6},   {0, 4, 0, 18, 4},
    {0, 4, 1, 18, 4},   {0, 6, 0, 22, 9},   {0, 6, 1, 22, 9},   {0, 7, 0, 11, 7},   {0, 9, 0, 12, 5},
    {0, 13, 0, 18, 6},  {0, 13, 1, 18, 6},  {0, 24, 0, 20, 6},  {0, 24, 1, 20, 6},  {0, 32, 0, 19, 4},
    {0, 32, 1, 19, 4},  {0, 34, 0, 25, 12}, {0, 34, 1, 25, 12}, {0, 38, 0, 20, 6},  {0, 38, 1, 20, 6},
    {1, 1, 0, 6, 0},    {1, 1, 1, 6, 0},    {1, 1, 2, 6, 0},    {1, 8, 0, 19, 6},   {1, 41, 0, 417, 2},
    {1, 42, 0, 23, 5},  {1, 44, 0, 17, 0},  {1, 45, 0, 24, 0},  {1, 50, 0, 0, 0},   {1, 59, 0, 12, 2},
    {1, 59, 1, 12, 2},  {1, 62, 0, 3, 1},   {2, 1, 0, 6, 0},    {2, 46, 0, 47, 12}, {2, 48, 0, 29, 22},
    {2, 49, 0, 40, 10}, {2, 49, 1, 40, 10}, {2, 49, 2, 40, 10}, {2, 50, 0, -1, 0},  {2, 58, 0, -1, 0},
    {2, 61, 0, 15, 0},
};

TEST(Slots, EveryRowResolvesToItsSlotWithItsBlockLengthAndInputs)
{
    // Inputs are numbered through all slots in slot order, so a slot's first input is the sum of
    // the counts before it. Slots 0, 1 and 2 have 0, 1 and 6 inputs, so slots 1, 2 and 3 start at
    // 0, 1 and 7.
    int firstInput = 0;
    for (int s = 0; s < kSlotCount; ++s) {
        const Row& r = kRows[s];
        SCOPED_TRACE(s);
        EXPECT_EQ(moduleSlotOf(r.group, r.type, r.instance), s);
        const SlotInfo& info = slotInfo(s);
        EXPECT_EQ(info.group, r.group);
        EXPECT_EQ(info.type, r.type);
        EXPECT_EQ(info.instance, r.instance);
        EXPECT_EQ(info.blockWords, r.blockWords);
        EXPECT_EQ(info.inputs, r.inputs);
        EXPECT_EQ(slotFirstInput(s), firstInput);
        firstInput += r.inputs;
    }
    EXPECT_EQ(firstInput, kInputCount);
}

TEST(Slots, PairsThatNameNoSlot)
{
    struct Case {
        int group, type, instance, slot;
    };
    // An instance past the last must not run on into the next slot: {1, 62} has only slot 31, and
    // instance 1 would land on slot 32, which belongs to group 2.
    const Case cases[] = {
        {0, 3, 1, 3},  {1, 59, 1, 30}, {2, 49, 2, 37}, {0, 3, 2, -1}, // slot 4 is a filter
        {1, 2, 0, -1}, {0, 1, 1, -1},  {1, 1, 3, -1},  {2, 61, 1, -1}, // beyond the table
        {0, 5, 0, -1}, {3, 1, 0, -1},  {0, 1, -1, -1}, {1, 62, 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(moduleSlotOf(c.group, c.type, c.instance), c.slot) << c.group << "," << c.type << "," << c.instance;
    // Groups and types outside the ranges there are.
    EXPECT_EQ(moduleSlotOf(-1, 1, 0), -1);
    EXPECT_EQ(moduleSlotOf(0, -1, 0), -1);
    // Valid type codes end at kTypeCodeCount - 1, so this is the first one outside.
    EXPECT_EQ(moduleSlotOf(2, kTypeCodeCount, 0), -1);
    EXPECT_EQ(moduleSlotOf(1, 255, 0), -1);
    // The last slot is 40; a number outside the table gives an entry with group -1.
    EXPECT_EQ(slotInfo(41).group, -1);
    EXPECT_EQ(slotInfo(-1).group, -1);
}

TEST(Slots, EveryTripleNamesItsRowOrNone)
{
    int found = 0;
    for (int group = -1; group <= kGroupGlobal + 1; ++group)
        for (int type = -1; type <= kTypeCodeCount; ++type)
            for (int instance = -1; instance <= 4; ++instance) {
                const int slot = moduleSlotOf(group, type, instance);
                if (slot < 0) {
                    EXPECT_EQ(slot, -1);
                    continue;
                }
                ++found;
                // A hit must equal its row in all three parts, so no two triples can share a slot.
                // With the count checked at the end, each slot is therefore found exactly once.
                const Row& r = kRows[slot];
                EXPECT_EQ(r.group, group);
                EXPECT_EQ(r.type, type);
                EXPECT_EQ(r.instance, instance);
            }
    EXPECT_EQ(found, kSlotCount); // and each row's own triple finds it (above)
}

} // namespace
} // namespace vk
