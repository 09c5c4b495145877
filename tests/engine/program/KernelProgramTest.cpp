/*
 * Drives the program model against a kernel that only records what is posted, and checks that the
 * model's own copy and the posted messages agree. Initialising posts the whole default patch;
 * later edits change the copy and post one message each, while rejected edits post nothing. The
 * tests read messages by position, so the posting order is part of what they fix. The last test
 * covers the lock shared between editing and audio threads.
 */
#include "engine/program/KernelProgram.h"

#include "tests/support/CapturingKernel.h"
#include "engine/graph/ConnectionManager.h"
#include "tests/support/ThreadTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <tuple>
#include <vector>

namespace vk {
namespace {

using Words = std::vector<uint16_t>;

// Each test starts with the default patch already posted, so tests that count their own messages
// clear the kernel first.
struct InitialisedProgram : ::testing::Test {
    void SetUp() override { program.initialise(); }
    // Must stay declared before program, which is constructed from it.
    test::CapturingKernel kernel;
    VektariKernelProgram program{kernel};
};

// The block messages of one part: slots 0-31 without 28, each carrying the
// copy's block behind the four command words.
void expectLayerBlocks(const test::CapturingKernel& k, const SoftwareKernelProgram& p, size_t first, int part)
{
    // Message index and slot number drift apart once slot 28 is skipped: slot 27 is at first + 27,
    // but slot 29 is at first + 28.
    size_t i = first;
    for (int slot = 0; slot < 32; ++slot) {
        if (slot == 28)
            continue;
        int n = 0;
        // The expected payload comes from the model's copy, so this proves that copy and message
        // match, not that the values are right; other tests pin those.
        const uint16_t* b = p.getModuleBlock(part, slot, &n);
        ASSERT_NE(b, nullptr) << slot;
        const SlotInfo& s = slotInfo(slot);
        // The four command words are part and opcode 22, type and group, total length including
        // these four, then the instance in the high byte with 1 in the low byte.
        Words expected = {static_cast<uint16_t>(part << 8 | 22), static_cast<uint16_t>(s.type << 8 | s.group),
                          static_cast<uint16_t>(n + 4), static_cast<uint16_t>(s.instance << 8 | 1)};
        expected.insert(expected.end(), b, b + n);
        EXPECT_EQ(k.words(i), expected) << "slot " << slot;
        EXPECT_EQ(k.posted[i].kind, MessageKind::ModuleBlock);
        ++i;
    }
}

TEST_F(InitialisedProgram, PostsTheDefaultPatchAsSeventySixMessages)
{
    // One stop, then 33 messages for each of two parts (2 connection pieces and 31 blocks), 6
    // global blocks and 3 closing commands: 1 + 66 + 6 + 3 = 76.
    ASSERT_EQ(kernel.posted.size(), 76u);
    EXPECT_EQ(kernel.words(0), (Words{0x0120, 0})); // stop part 1
    for (int part : {1, 2}) {
        // Part 1 follows the stop message at index 1, and its 33 messages put part 2 at 34.
        const size_t base = part == 1 ? 1 : 34;
        // Two connection pieces: 31 then 14, the second marked last.
        const Words piece0 = kernel.words(base);
        // Only the first piece has three extra words between the header and the records: 4 + 3 +
        // 31 x 8 = 255, the length in its third word.
        ASSERT_EQ(piece0.size(), 4u + 3 + 31 * 8);
        EXPECT_EQ(Words(piece0.begin(), piece0.begin() + 7),
                  (Words{static_cast<uint16_t>(part << 8 | 22), 0x3201, 255, 0x0000, 416, 50, 251}));
        const Words piece1 = kernel.words(base + 1);
        // The remaining 14 records follow the header directly, giving 4 + 14 x 8 = 116. The last
        // header word 0x0101 is piece 1 with the last flag set; piece 0 has 0x0000.
        ASSERT_EQ(piece1.size(), 4u + 14 * 8);
        EXPECT_EQ(Words(piece1.begin(), piece1.begin() + 4),
                  (Words{static_cast<uint16_t>(part << 8 | 22), 0x3201, 116, 0x0101}));
        EXPECT_EQ(kernel.posted[base].kind, MessageKind::ConnectionTable);
        expectLayerBlocks(kernel, program, base + 2, part);
    }
    const int globals[6] = {33, 34, 35, 36, 37, 40};
    for (int g = 0; g < 6; ++g) {
        // The global blocks start after the stop and both parts: 1 + 2 x 33 = 67.
        const Words w = kernel.words(67 + static_cast<size_t>(g));
        const SlotInfo& s = slotInfo(globals[g]);
        EXPECT_EQ(w[0], 0x0016);
        EXPECT_EQ(w[1], s.type << 8 | s.group);
        EXPECT_EQ(w[2], s.blockWords + 4);
        EXPECT_EQ(w[3], s.instance << 8 | 1);
    }
    EXPECT_EQ(kernel.words(73), (Words{0x0122, 0})); // start part 1
    EXPECT_EQ(kernel.words(74), (Words{0x0115, 0})); // enable part 1
    EXPECT_EQ(kernel.words(75), (Words{0x0214, 0})); // disable part 2
}

TEST_F(InitialisedProgram, DefaultConnectionsTravelSortedInExternalForm)
{
    const Words first = kernel.words(1);
    // Skips seven words in the first piece and four in the second, so that the 31 and 14 records
    // join into one run of 45.
    Words records(first.begin() + 7, first.end());
    const Words second = kernel.words(2);
    records.insert(records.end(), second.begin() + 4, second.end());
    ASSERT_EQ(records.size(), 45u * 8);
    // The lowest key: the note gate into the keyboard.
    EXPECT_EQ(Words(records.begin(), records.begin() + 8), (Words{0, 0x0001, 0, 0, 0x0002, 0, 0x4000, 0}));
    std::vector<Connection> conns(45);
    for (int i = 0; i < 45; ++i)
        ASSERT_TRUE(readExternalConnection(records.data() + i * 8, &conns[static_cast<size_t>(i)])) << i;
    // Decoding first lets the order be checked on the key itself, not on raw words; equal
    // neighbours would pass.
    for (int i = 1; i < 45; ++i)
        EXPECT_LE(conns[static_cast<size_t>(i) - 1].key(), conns[static_cast<size_t>(i)].key());
    // The copy holds the same table.
    const ConnectionManager& m = program.connections(1);
    ASSERT_EQ(m.count(), 45);
    for (int i = 0; i < 45; ++i)
        EXPECT_EQ(m.at(i).word, conns[static_cast<size_t>(i)].word);
    // A few rows of the default list.
    using Row = std::tuple<int, int, int, int, int16_t, uint16_t>;
    // Source slot and output, destination slot and input, amount, extra. The amount is signed, so
    // 0xA000 is -24576.
    for (const auto& [ss, sp, ds, di, amount, extra] :
         {Row{2, 4, 3, 3, 0x4000, 0}, Row{1, 5, 2, 0, 0x4000, 0xA0}, Row{26, 0, 4, 3, int16_t(0xA000), 0},
          Row{7, 0, 2, 2, 0x3000, 0}, Row{25, 0, 31, 0, 0x4000, 0}, Row{29, 0, 5, 1, 0, 0x93}}) {
        const int i = program.findConnection(1, ss, sp, 0, ds, di);
        ASSERT_GE(i, 0) << ss << "." << sp << " -> " << ds << "." << di;
        EXPECT_EQ(m.at(i).amount, amount);
        EXPECT_EQ(m.at(i).extra, extra);
        EXPECT_EQ(m.at(i).destGroup(), slotInfo(ds).group);
    }
}

TEST_F(InitialisedProgram, GlobalDefaultBlocksAreTheListedWords)
{
    int n = 0;
    const uint16_t* router = program.getModuleBlock(0, 33, &n);
    ASSERT_EQ(n, 47);
    EXPECT_EQ(Words(router, router + 27), (Words{0x01FF, 0x2E00, 47,  8, 0, 0, 0, 1,      0, 0, 8, 0x3000, 0,  0,
                                                 0,      0,      127, 1, 0, 0, 8, 0x3000, 0, 0, 0, 0,      127}));
    EXPECT_EQ(Words(router + 27, router + 37), (Words{0, 0, 1, 32, 0x2EE0, 0, 0, 0, 0, 127}));
    const uint16_t* out = program.getModuleBlock(0, 34, &n);
    ASSERT_EQ(n, 29);
    EXPECT_EQ(Words(out, out + 29),
              (Words{0x01FF, 0x3000, 29, 8, 0, 0, 0, 0x4000, 0x4000, 0,      0, 0x4000, 0x4000, 0,     0,
                     0,      0,      0,  0, 0, 0, 0, 0,      0x4000, 0x4000, 0, 0,      0x4000, 0x2000}));
    const uint16_t* wrap = program.getModuleBlock(0, 36, &n);
    ASSERT_EQ(n, 40);
    EXPECT_EQ(Words(wrap, wrap + 14), (Words{0x0102, 0x3101, 40, 8, 0, 0, 0, 2, 1, 0, 0x01FF, 0x1601, 7, 0xFFFF}));
    // With the 14 words above, this covers all 40 words of the block.
    EXPECT_TRUE(std::all_of(wrap + 14, wrap + 40, [](uint16_t w) { return w == 0; }));
    const uint16_t* arp = program.getModuleBlock(0, 40, &n);
    ASSERT_EQ(n, 15);
    EXPECT_EQ(Words(arp, arp + 15), (Words{0x0102, 0x3D00, 15, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x2CCC, 0}));
    // Slots without a block give a null pointer, and the count goes to 0 instead of keeping the 15
    // from the call before.
    EXPECT_EQ(program.getModuleBlock(0, 38, &n), nullptr);
    EXPECT_EQ(program.getModuleBlock(1, 28, &n), nullptr);
    EXPECT_EQ(n, 0);
}

TEST_F(InitialisedProgram, DefaultLayerWordsSpotChecks)
{
    struct Case {
        int slot;
        int word;
        uint16_t value;
    };
    // Parts 1 and 2 both receive the default patch, so one table serves for both. Word numbers
    // count from the start of the block, header included.
    for (int part : {1, 2}) {
        for (const Case& c : {Case{1, 7, 0x0D70},    Case{1, 29, 0x0FF0},   Case{1, 38, 0x4000},  Case{3, 9, 0x2333},
                              Case{3, 10, 0x147A},   Case{2, 13, 0xFFFF},   Case{4, 7, 163},      Case{5, 17, 2},
                              Case{6, 15, 0x4000},   Case{7, 15, 0x1999},   Case{8, 3, 1},        Case{8, 9, 0x1FC0},
                              Case{10, 15, 0x2000},  Case{10, 16, 0x3000},  Case{16, 12, 0x1EB8}, Case{23, 15, 1},
                              Case{24, 7, 1},        Case{24, 12, 31},      Case{24, 18, 24},     Case{24, 21, 0x4000},
                              Case{24, 119, 0x2000}, Case{24, 150, 0x2000}, Case{24, 151, 24},    Case{24, 154, 1},
                              Case{24, 287, 1},      Case{24, 288, 0},      Case{26, 16, 0xFFFF}, Case{27, 15, 1},
                              Case{27, 17, 8},       Case{30, 10, 1}}) {
            int n = 0;
            const uint16_t* b = program.getModuleBlock(part, c.slot, &n);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b[c.word], c.value) << "part " << part << " slot " << c.slot << " word " << c.word;
        }
    }
    int n = 0;
    const uint16_t* seq = program.getModuleBlock(1, 24, &n);
    EXPECT_EQ(n, 417);
    EXPECT_EQ(Words(seq, seq + 3), (Words{0x0201, 0x2900, 417}));
    // Parts 3 and 4 keep the type defaults: the keyboard's tail, zero parameters elsewhere.
    const uint16_t* kb3 = program.getModuleBlock(3, 1, &n);
    EXPECT_EQ(kb3[3], 8);
    EXPECT_EQ(kb3[7], 0);
    EXPECT_EQ(kb3[29], 0x0FF0);
    EXPECT_EQ(program.getModuleBlock(4, 2, &n)[9], 0);
}

TEST_F(InitialisedProgram, ModuleWordsAndParameters)
{
    kernel.clear();
    program.setModuleWord(1, 2, 9, 0x1234, 12); // stored at 12, named 9 in the message
    int n = 0;
    const uint16_t* b = program.getModuleBlock(1, 2, &n);
    EXPECT_EQ(b[12], 0x1234);
    // Word 9 keeps its default 0x2000, which shows that the number in the message does not choose
    // where the value is stored.
    EXPECT_EQ(b[9], 0x2000);
    ASSERT_EQ(kernel.posted.size(), 1u);
    EXPECT_EQ(kernel.words(0), (Words{0x010C, 0x0300, 9 << 8 | 0, 0x1234}));

    program.setModuleParameter(2, 3, 8, 0.75f);
    // A parameter of 1.0 is 0x4000, so 0.75 is stored as 0x3000. The message ends its word number
    // with 1 because slot 3 is the second instance of the type it shares with slot 2.
    EXPECT_EQ(program.getModuleBlock(2, 3, &n)[8], 0x3000);
    EXPECT_EQ(kernel.words(1), (Words{0x020C, 0x0300, 8 << 8 | 1, 0x3000}));
    EXPECT_FLOAT_EQ(program.getModuleParameter(2, 3, 8), 0.75f);

    // Out of range: nothing stored, nothing posted.
    program.setModuleWord(1, 2, 20, 1);
    // The rejected cases differ: a word past the block, a slot without a block, a part that does
    // not exist, and a global slot without a block.
    program.setModuleWord(1, 28, 3, 1);
    program.setModuleWord(5, 2, 3, 1);
    program.setModuleWord(0, 38, 3, 1);
    // This one is accepted: the value is clamped to 0x7FFF and posted, which makes it the third
    // message after the two valid edits above.
    program.setModuleParameter(1, 2, 5, 1e30f); // saturates
    EXPECT_EQ(program.getModuleBlock(1, 2, &n)[5], 0x7FFF);
    EXPECT_EQ(kernel.posted.size(), 3u);
}

TEST_F(InitialisedProgram, ConnectionEdits)
{
    // Drops the 76 start-up messages, so the indices below count only this test's edits.
    kernel.clear();
    // An existing connection: its index, nothing posted.
    const int existing = program.findConnection(1, 2, 4, 0, 3, 3);
    // The amount differs from the stored connection's, yet the call only reports the index and
    // sends no message.
    EXPECT_EQ(program.addConnection(1, 2, 4, 0, 3, 3, 0x1000, 0), existing);
    EXPECT_TRUE(kernel.posted.empty());

    // A new one: inserted in key order and posted with its record.
    const int v = program.addConnection(1, 23, 0, 0, 2, 1, 0x0800, 0x31);
    ASSERT_GE(v, 0);
    EXPECT_EQ(program.connections(1).count(), 46);
    ASSERT_EQ(kernel.posted.size(), 1u);
    Words add = kernel.words(0);
    ASSERT_EQ(add.size(), 10u);
    EXPECT_EQ(add[0], 0x010F);
    // The table index travels in the high byte of the second word, as it does in the amount and
    // remove messages below.
    EXPECT_EQ(add[1], v << 8);
    Connection c;
    ASSERT_TRUE(readExternalConnection(add.data() + 2, &c));
    EXPECT_EQ(c.sourceSlot(), 23);
    EXPECT_EQ(c.destSlot(), 2);
    EXPECT_EQ(c.amount, 0x0800);
    EXPECT_EQ(c.extra, 0x31);

    program.setConnectionAmount(1, 23, 0, 0, 2, 1, 0x0400);
    EXPECT_EQ(kernel.words(1), (Words{0x010D, static_cast<uint16_t>(v << 8), 0x0400, 0}));
    EXPECT_EQ(program.getConnectionAmount(1, 23, 0, 0, 2, 1), 0x0400);
    // Only the source output differs from the connection just added, which is enough for no match.
    program.setConnectionAmount(1, 23, 1, 0, 2, 1, 0x0400); // missing: nothing
    EXPECT_EQ(kernel.posted.size(), 2u);

    // Moves the source from slot 23 output 0 to slot 25 output 1 and keeps the destination. The
    // table is ordered by key, so the record may land at another index; from here on r is used
    // instead of v.
    const int r = program.replaceConnection(1, 23, 0, 25, 1, 0, 2, 1, 0x0200, 0);
    ASSERT_GE(r, 0);
    EXPECT_EQ(kernel.words(2)[0], 0x0111);
    EXPECT_EQ(program.findConnection(1, 25, 1, 0, 2, 1), r);

    // The returned index is the one the record had before removal, and the kernel gets the same
    // number.
    EXPECT_EQ(program.removeConnection(1, 25, 1, 0, 2, 1), r);
    EXPECT_EQ(kernel.words(3), (Words{0x0110, static_cast<uint16_t>(r << 8)}));
    EXPECT_EQ(program.removeConnection(1, 25, 1, 0, 2, 1), -1);
    EXPECT_EQ(program.addConnection(0, 23, 0, 0, 2, 1, 1, 0), -1); // part 0 has no connections
    // Add, amount, replace and remove posted one message each; the failed removal and the part 0
    // request added none.
    EXPECT_EQ(kernel.posted.size(), 4u);
}

VK_THREAD_TEST(KernelProgramLock, AudioThreadOnlyTriesTheModelLock)
{
    test::CapturingKernel kernel;
    // Owned by the caller and handed to the program, which must use this lock and not one of its
    // own. Declared before the program so that it outlives it.
    std::recursive_mutex instanceLock;
    VektariKernelProgram program(kernel, &instanceLock);
    EXPECT_EQ(&program.modelLock(), &instanceLock);
    {
        std::lock_guard<std::recursive_mutex> held(instanceLock);
        // Starts as true, so the check below passes only if the thread really ran and failed to
        // get the lock.
        bool owned = true;
        // The attempt needs a second thread: a recursive mutex lets its holder lock again, so
        // trying from this one would succeed. The join comes before owned is read, so the two
        // threads never touch it at once.
        std::thread audio([&] { owned = program.tryLockForAudio().owns_lock(); });
        audio.join();
        EXPECT_FALSE(owned);
        // The holder itself may edit (the lock is recursive).
        program.initialise();
    }
    // The guard's scope has ended, so the same attempt now succeeds.
    EXPECT_TRUE(program.tryLockForAudio().owns_lock());
    // The initialisation made while the lock was held still posted the complete patch.
    EXPECT_EQ(kernel.posted.size(), 76u);
}

} // namespace
} // namespace vk
