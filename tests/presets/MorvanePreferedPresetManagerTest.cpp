/*
 * Checks the preferred-preset list and its file, which holds one record per slot: a four-byte
 * little-endian slot number, then the identifier and a zero byte. The tests write through
 * setPreferred or lay the bytes down themselves, then build a new list on the same folder, since
 * the constructor is what reads the file. They also fix the limits: the highest slot, the largest
 * file, and what remains after a failed write.
 */
#include "presets/FileReplace.h"
#include "presets/MorvanePreferedPresetManager.h"
#include "tests/presets/TempFolder.h"

#include <gtest/gtest.h>

namespace vk::presets {
namespace {

using test::bytesOf;
using test::TempFolder;

// A file that cannot be read gives an empty block, so the comparison fails instead of the helper.
juce::MemoryBlock fileBytes(const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData(b);
    return b;
}

TEST(MorvanePreferedPresetManager, StoresAndReadsBack)
{
    TempFolder tmp;
    {
        MorvanePreferedPresetManager list(1, tmp.get());
        EXPECT_EQ(list.getFile(), tmp.child("prefered_preset_1.prefs"));
        // Slot 5 in an empty list fills slots 0 to 4 with empty ids: five records of 5 bytes and
        // one of 8, 33 bytes in all. The file is compared while the list is alive, so setPreferred
        // itself must have written it.
        ASSERT_TRUE(list.setPreferred(5, "U_1"));
        EXPECT_EQ(fileBytes(list.getFile()), bytesOf({0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0,   0,   0,   3, 0,
                                                      0, 0, 0, 4, 0, 0, 0, 0, 5, 0, 0, 0, 'U', '_', '1', 0}));
        ASSERT_TRUE(list.setPreferred(2, "U_1"));
        ASSERT_TRUE(list.setPreferred(9, "U_1"));
    }
    const MorvanePreferedPresetManager reread(1, tmp.get());
    // Slot 9 is the highest one set, so the list ends there with 10 entries.
    EXPECT_EQ(reread.size(), 10);
    EXPECT_EQ(reread.getPreferred(5), "U_1");
    EXPECT_EQ(reread.getPreferred(0), "");
    EXPECT_EQ(reread.getPreferred(16), "");
    EXPECT_EQ(reread.getPreferred(-1), "");
    EXPECT_EQ(reread.findSlots("U_1"), juce::Array<int>({2, 5, 9}));
    EXPECT_TRUE(reread.findSlots("nope").isEmpty());
    // The two kinds keep separate files.
    EXPECT_EQ(MorvanePreferedPresetManager(0, tmp.get()).size(), 0);
}

TEST(MorvanePreferedPresetManager, ReadsRecordsAsInsertions)
{
    TempFolder tmp;
    const juce::File f = tmp.child("prefered_preset_0.prefs");
    // (0, A), (0, B), (7, C), (-3, D), then a cut record (two bytes).
    ASSERT_TRUE(writeFileReplacing(f, bytesOf({0, 0, 0, 0,   'A', 0,    0,    0,    0,    0,   'B', 0, 7,
                                               0, 0, 0, 'C', 0,   0xFD, 0xFF, 0xFF, 0xFF, 'D', 0,   1, 0}))
                    .wasOk());
    const MorvanePreferedPresetManager list(0, tmp.get());
    ASSERT_EQ(list.size(), 5);
    // The cut record's short slot number reads as 0: an empty id in front.
    EXPECT_EQ(list.getPreferred(0), "");
    // Each record is inserted, not assigned: A goes to 0, B to 0 pushes A to 1, slot 7 lies past
    // the end and appends C, and -3 appends D too. The cut record then moves all four up by one.
    EXPECT_EQ(list.getPreferred(1), "B");
    EXPECT_EQ(list.getPreferred(2), "A");
    EXPECT_EQ(list.getPreferred(3), "C");
    EXPECT_EQ(list.getPreferred(4), "D");
}

// A list longer than the last slot keeps slots 0..kMaxSlot; an identifier
// that is not UTF-8 reads one character per byte.
TEST(MorvanePreferedPresetManager, DropsSlotsBeyondTheLastAndReadsDamagedIdsPerByte)
{
    TempFolder tmp;
    const juce::File f = tmp.child("prefered_preset_0.prefs");
    juce::MemoryOutputStream out;
    // 1063 records, about 8 KB, so the slot limit is what shortens the list and not the file size
    // limit.
    for (int i = 0; i < MorvanePreferedPresetManager::kMaxSlot + 40; ++i) {
        out.writeInt(i);
        out << juce::String(i);
        out.writeByte(0);
    }
    // A negative slot appends, so this record lands behind the last slot and is dropped with the
    // others.
    out.writeInt(-1);
    out.write("\xE9\xF8", 2);
    out.writeByte(0);
    ASSERT_TRUE(writeFileReplacing(f, out.getData(), out.getDataSize()).wasOk());
    const MorvanePreferedPresetManager list(0, tmp.get());
    EXPECT_EQ(list.size(), MorvanePreferedPresetManager::kMaxSlot + 1);
    EXPECT_EQ(list.getPreferred(MorvanePreferedPresetManager::kMaxSlot), "1023");

    // 0xE9 opens a three-byte UTF-8 sequence that 0xF8 cannot continue, so the text is not UTF-8
    // and becomes three characters, A included.
    ASSERT_TRUE(writeFileReplacing(f, bytesOf({0, 0, 0, 0, 'A', 0xE9, 0xF8, 0})).wasOk());
    const MorvanePreferedPresetManager damaged(0, tmp.get());
    const juce::juce_wchar expected[] = {'A', 0xE9, 0xF8, 0};
    EXPECT_EQ(damaged.getPreferred(0), juce::String(juce::CharPointer_UTF32(expected)));
    EXPECT_EQ(damaged.getPreferred(0).toUTF32().length(), 3u);
}

TEST(MorvanePreferedPresetManager, RefusesBadSlotsLargeFilesAndKeepsTheListWhenAWriteFails)
{
    TempFolder tmp;
    MorvanePreferedPresetManager list(0, tmp.get());
    EXPECT_FALSE(list.setPreferred(-1, "x"));
    // One past the last slot, 1023. A refused slot must not create the file either.
    EXPECT_FALSE(list.setPreferred(1024, "x"));
    EXPECT_FALSE(list.getFile().exists());
    ASSERT_TRUE(list.setPreferred(1023, "x"));
    EXPECT_EQ(list.size(), 1024);

    // A file over 64 KiB is not read.
    juce::MemoryBlock big(64 * 1024 + 1, true);
    // 65537 zero bytes would read as empty records if they were parsed, so a size of 0 shows that
    // the file was left unread.
    ASSERT_TRUE(writeFileReplacing(list.getFile(), big).wasOk());
    EXPECT_EQ(MorvanePreferedPresetManager(0, tmp.get()).size(), 0);

    // A folder that cannot be created: the list keeps its old entries.
    TempFolder other;
    // A plain file holds the name Save, so no folder can be made there and the write has to fail.
    ASSERT_TRUE(other.child("Save").replaceWithText("a file where the folder should be"));
    MorvanePreferedPresetManager blocked(1, other.child("Save"));
    EXPECT_FALSE(blocked.setPreferred(0, "U_1"));
    // The entry must not stay in memory when it did not reach the disk.
    EXPECT_EQ(blocked.size(), 0);
}

} // namespace
} // namespace vk::presets
