#include "engine/program/KernelProgram.h"

#include "tests/support/CapturingKernel.h"
#include "engine/graph/ConnectionManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

namespace vk {
namespace {

using Bytes = std::vector<uint8_t>;

struct WordStreams : ::testing::Test {
    void SetUp() override
    {
        program.initialise();
        kernel.clear();
    }
    Bytes writePart(int part)
    {
        MemoryPresetOutputStream out;
        EXPECT_EQ(program.writeProgram(part, out), 0);
        return out.bytes;
    }
    Bytes writeGlobals()
    {
        MemoryPresetOutputStream out;
        EXPECT_EQ(program.writeGlobalBlocks(out), 0);
        return out.bytes;
    }
    int read(int part, const Bytes& bytes)
    {
        MemoryPresetInputStream in(bytes);
        return program.readProgram(part, in);
    }
    const uint16_t* blockOf(int part, int slot)
    {
        int n = 0;
        return program.getModuleBlock(part, slot, &n);
    }

    test::CapturingKernel kernel;
    VektariKernelProgram program{kernel};
};

void appendWords(Bytes& b, std::initializer_list<int> words)
{
    for (int w : words) {
        b.push_back(static_cast<uint8_t>(w & 0xFF));
        b.push_back(static_cast<uint8_t>((w >> 8) & 0xFF));
    }
}

// A stored block: group, type << 8 | instance, length, then the parameters.
void appendBlock(Bytes& b, int group, int type, int instance, const std::vector<int>& params)
{
    appendWords(b, {0x200 | group, type << 8 | instance, static_cast<int>(params.size()) + 3});
    for (int w : params)
        appendWords(b, {w});
}

TEST_F(WordStreams, DefaultPayloadSizes)
{
    EXPECT_EQ(writePart(1).size(), 2u * 1300);
    EXPECT_EQ(writePart(2).size(), 2u * 1300);
    EXPECT_EQ(writeGlobals().size(), 2u * 211);
}

TEST_F(WordStreams, WriteReadWriteIsByteIdentical)
{
    program.setModuleWord(1, 2, 9, 0x1111);
    program.setModuleWord(1, 24, 300, 0x0123);
    program.addConnection(1, 23, 0, 0, 2, 1, 0x0800, 0x31);
    program.setMultiEffectType(1, 3);
    const Bytes prog = writePart(1);
    const Bytes mult = writeGlobals();

    // Into a fresh model's lower layer and globals, then out again.
    test::CapturingKernel otherKernel;
    VektariKernelProgram other(otherKernel);
    other.initialise();
    otherKernel.clear();
    MemoryPresetInputStream progIn(prog), multIn(mult);
    ASSERT_EQ(other.readProgram(2, progIn), 0);
    ASSERT_EQ(other.readProgram(0, multIn), 0);
    MemoryPresetOutputStream progOut, multOut;
    ASSERT_EQ(other.writeProgram(2, progOut), 0);
    ASSERT_EQ(other.writeGlobalBlocks(multOut), 0);
    EXPECT_EQ(progOut.bytes, prog);
    EXPECT_EQ(multOut.bytes, mult);
    EXPECT_EQ(other.getMultiEffectType(1), 3);

    // Stop, blocks 0-27, two connection pieces (46 = 31 + 15) in slot 28's
    // place, blocks 29-31, start; then the 'mult' read.
    ASSERT_EQ(otherKernel.posted.size(), 1u + 2 + 31 + 1 + 1 + 6 + 1);
    EXPECT_EQ(otherKernel.words(0), (std::vector<uint16_t>{0x0220, 0}));
    EXPECT_EQ(otherKernel.posted[29].kind, MessageKind::ConnectionTable);
    EXPECT_EQ(otherKernel.words(29)[3], 0x0000);
    EXPECT_EQ(otherKernel.words(30)[3], 0x0101);
    EXPECT_EQ(otherKernel.words(30).size(), 4u + 15 * 8);
    EXPECT_EQ(otherKernel.words(31)[1], 0x3B01); // modulation envelope 1, part group
    EXPECT_EQ(otherKernel.words(34), (std::vector<uint16_t>{0x0222, 0}));
    EXPECT_EQ(otherKernel.words(35), (std::vector<uint16_t>{0x0020, 0})); // 'mult': stop all
    EXPECT_EQ(otherKernel.words(42), (std::vector<uint16_t>{0x0022, 0}));
}

TEST_F(WordStreams, AbsentBlocksAreLeftOut)
{
    program.setModuleWord(1, 10, 3, -1);
    EXPECT_EQ(writePart(1).size(), 2u * (1300 - 18));
}

TEST_F(WordStreams, ShortKeyboardBlockKeepsTypeDefaults)
{
    program.setModuleWord(1, 1, 25, 0x0555); // will be reset to the type default
    program.setModuleWord(1, 1, 30, 0x0777);
    kernel.clear();
    std::vector<int> params(17, 0x0100); // words 3..19
    Bytes b;
    appendBlock(b, 0, 2, 0, params);
    ASSERT_EQ(read(1, b), 0);
    const uint16_t* kb = blockOf(1, 1);
    EXPECT_EQ(kb[2], 39);
    for (int w = 3; w < 20; ++w)
        EXPECT_EQ(kb[w], 0x0100) << w;
    EXPECT_EQ(kb[25], 0);
    EXPECT_EQ(kb[29], 0x0FF0);
    EXPECT_EQ(kb[30], 0x0555);
    EXPECT_EQ(kb[38], 0x4000);
    ASSERT_EQ(kernel.posted.size(), 3u);
    EXPECT_EQ(kernel.words(1).size(), 4u + 39); // the whole block is posted
}

TEST_F(WordStreams, LongBlockIsCutAndUnknownBlocksSkipped)
{
    Bytes b;
    std::vector<int> vco(22); // a 25-word oscillator block
    for (int i = 0; i < 22; ++i)
        vco[static_cast<size_t>(i)] = 0x0A00 + i;
    appendBlock(b, 0, 3, 1, vco);
    appendBlock(b, 0, 99, 0, {1, 2, 3, 4}); // no such type
    appendBlock(b, 0, 3, 2, {1, 2, 3}); // no such instance
    appendBlock(b, 1, 46, 0, {5, 5}); // a global slot in a part stream
    appendWords(b, {0x01FF, 0x2E00, 5, 9, 9}); // the same with a global group byte
    appendBlock(b, 1, 59, 1, {8, 0, 0, 0, 0x1234});
    ASSERT_EQ(read(1, b), 0);
    const uint16_t* osc = blockOf(1, 3);
    for (int w = 3; w < 20; ++w)
        EXPECT_EQ(osc[w], 0x0A00 + w - 3) << w;
    EXPECT_EQ(blockOf(1, 30)[7], 0x1234);
    EXPECT_EQ(blockOf(1, 30)[10], 1); // the short block left the rest alone
    ASSERT_EQ(kernel.posted.size(), 4u); // stop, oscillator 2, envelope 2, start
    EXPECT_EQ(kernel.words(3), (std::vector<uint16_t>{0x0122, 0}));
    EXPECT_EQ(blockOf(0, 33)[9], 0);
}

TEST_F(WordStreams, FailuresEndTheReadWithThePartStopped)
{
    struct Case {
        const char* what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    {
        Bytes b;
        appendWords(b, {0x0200, 0x0300, 20, 8, 0}); // oscillator block cut short
        cases.push_back({"truncated block", b});
    }
    {
        Bytes b;
        appendWords(b, {0x0200, 0x0300, 2, 0x0200, 0x0300}); // a length below 3
        cases.push_back({"length below 3", b});
    }
    {
        Bytes b;
        appendWords(b, {0x0200, 0x0300}); // header cut short
        cases.push_back({"truncated header", b});
    }
    {
        Bytes b;
        appendWords(b, {0x0101, 0x3200, 19, 0, 1, 0, 0}); // two connections promised, half of one there
        cases.push_back({"truncated connections", b});
    }
    for (const Case& c : cases) {
        kernel.clear();
        EXPECT_NE(read(1, c.bytes), 0) << c.what;
        ASSERT_FALSE(kernel.posted.empty()) << c.what;
        EXPECT_EQ(kernel.words(0), (std::vector<uint16_t>{0x0120, 0})) << c.what;
        for (size_t i = 0; i < kernel.posted.size(); ++i)
            EXPECT_NE(kernel.words(i)[0], 0x0122) << c.what << ": restarted";
    }
}

// The reader's last step runs once the blocks are posted, before the part
// starts again; a read that fails never gets there.
TEST_F(WordStreams, TheLastStepRunsBeforeThePartStarts)
{
    const Bytes prog = writePart(1);
    kernel.clear();
    std::vector<size_t> postedAtStep;
    const auto step = [&] { postedAtStep.push_back(kernel.posted.size()); };
    MemoryPresetInputStream in(prog);
    ASSERT_EQ(program.readProgram(1, in, step), 0);
    ASSERT_EQ(postedAtStep.size(), 1u);
    ASSERT_EQ(postedAtStep[0] + 1, kernel.posted.size());
    EXPECT_EQ(kernel.words(postedAtStep[0]), (std::vector<uint16_t>{0x0122, 0})); // the start, after it

    postedAtStep.clear();
    MemoryPresetInputStream cut(Bytes(prog.begin(), prog.begin() + 40));
    EXPECT_NE(program.readProgram(1, cut, step), 0);
    EXPECT_TRUE(postedAtStep.empty());
}

// A table from outside may hold a connection twice: every connection with
// the endpoints is held, each change posted by its index; others stay.
TEST_F(WordStreams, HeldAmountsReachEveryConnectionWithTheEndpoints)
{
    auto external = [this](int srcSlot, int16_t amount) {
        program.addConnection(1, srcSlot, 0, 0, kSlotOsc1, 0, amount, 0x31);
        std::vector<uint16_t> words(kExternalConnectionWords);
        writeExternalConnection(program.connections(1).at(program.findConnection(1, srcSlot, 0, 0, kSlotOsc1, 0)),
                                words.data());
        words[6] = static_cast<uint16_t>(amount);
        return words;
    };
    Bytes b;
    appendWords(b, {0x0101, 0x3200, 3 * kExternalConnectionWords + 3});
    for (const auto& words : {external(kSlotOsc2, 0x7F00), external(kSlotOsc2, -0x6000), external(kSlotLfo, 0x7F00)})
        for (uint16_t w : words)
            appendWords(b, {w});
    ASSERT_EQ(read(1, b), 0);
    const ConnectionManager& table = program.connections(1);
    ASSERT_EQ(table.count(), 3);
    kernel.clear();
    program.holdConnectionAmounts(1, kSlotOsc2, 0, 0, kSlotOsc1, 0, -0x4000, 0x4000);
    std::vector<int16_t> amounts;
    for (int i = 0; i < table.count(); ++i)
        amounts.push_back(table.at(i).sourceSlot() == kSlotOsc2 ? table.at(i).amount : 0);
    EXPECT_EQ(std::count(amounts.begin(), amounts.end(), 0x4000), 1);
    EXPECT_EQ(std::count(amounts.begin(), amounts.end(), -0x4000), 1);
    EXPECT_EQ(table.at(program.findConnection(1, kSlotLfo, 0, 0, kSlotOsc1, 0)).amount, 0x7F00);
    ASSERT_EQ(kernel.posted.size(), 2u);
    for (const KernelMessage& m : kernel.posted)
        EXPECT_EQ(m.kind, MessageKind::ConnectionAmount);
}

// A stream that, like the file adapter, answers 0 with a 0 word when fewer
// than two bytes remain.
class LenientStream final : public PresetInputStream {
public:
    explicit LenientStream(Bytes b)
        : inner_(std::move(b))
    {}
    int readShort(int16_t& v) override
    {
        inner_.readShort(v);
        return 0;
    }
    bool isExhausted() override { return inner_.isExhausted(); }
    int readExactly(uint8_t* buffer, int count) override { return inner_.readExactly(buffer, count); }
    void skip(int count) override { inner_.skip(count); }

private:
    MemoryPresetInputStream inner_;
};

TEST_F(WordStreams, CutOffBlockFailsEvenWhenTheStreamAnswersZeros)
{
    Bytes b;
    appendWords(b, {0x0200, 0x0300, 20, 8, 0x1234});
    b.push_back(0x55); // an odd last byte
    LenientStream in(b);
    EXPECT_NE(program.readProgram(1, in), 0);
    EXPECT_EQ(blockOf(1, 2)[4], 0x1234);
    EXPECT_EQ(kernel.posted.size(), 1u); // the stop only
}

// External form of a connection between two part-1 slots.
void appendConnection(Bytes& b, int srcSlot, int srcPort, int dstSlot, int dstInput, int amount)
{
    Connection c;
    c.word = Connection::makeWord(slotInfo(dstSlot).group, 0, srcSlot, srcPort, 0, dstSlot, dstInput, 0);
    c.amount = static_cast<int16_t>(amount);
    uint16_t w[8];
    writeExternalConnection(c, w);
    for (uint16_t x : w)
        appendWords(b, {x});
}

TEST_F(WordStreams, ConnectionTablesAreBoundedAndChecked)
{
    Bytes b;
    const int stored = 100;
    appendWords(b, {0x0101, 0x3200, stored * 8 + 3});
    for (int i = 0; i < stored; ++i) {
        if (i == 1)
            appendConnection(b, 2, 0, 9, 7, 0x4000); // the mixer has five inputs: dropped
        else
            appendConnection(b, 23, 0, 16, i % 12, i);
    }
    appendBlock(b, 1, 59, 0, {8, 0, 0, 0, 0x0777}); // read after the leftover connections
    ASSERT_EQ(read(1, b), 0);
    const ConnectionManager& m = program.connections(1);
    EXPECT_EQ(m.count(), 95); // 96 read, one dropped
    EXPECT_EQ(blockOf(1, 29)[7], 0x0777);
    // Stop, four pieces (31 + 31 + 31 + 2), the envelope, start.
    ASSERT_EQ(kernel.posted.size(), 7u);
    EXPECT_EQ(kernel.words(4)[3], 0x0301);
    EXPECT_EQ(kernel.words(4).size(), 4u + 2 * 8);
}

TEST_F(WordStreams, EmptyConnectionTableClearsThePart)
{
    Bytes b;
    appendWords(b, {0x0101, 0x3200, 3});
    ASSERT_EQ(read(2, b), 0);
    EXPECT_EQ(program.connections(2).count(), 0);
    ASSERT_EQ(kernel.posted.size(), 3u);
    EXPECT_EQ(kernel.words(1), (std::vector<uint16_t>{0x0216, 0x3201, 7, 0x0001, 416, 50, 3}));
}

TEST_F(WordStreams, MultStreamReadsOnlyGlobalBlocks)
{
    Bytes b;
    appendWords(b, {0x01FF, 0x3000, 10, 8, 1, 2, 3, 0x1000, 0x1100, 0x1200}); // short output stage
    appendWords(b, {0x0102, 0x3200, 4, 7}); // global table type: skipped
    appendWords(b, {0x01FF, 0x3A00, 4, 7}); // part bus: no block
    appendWords(b, {0x0101, 0x0100, 6, 8, 0, 1}); // transport gate: not stored
    appendBlock(b, 0, 3, 0, {8, 0, 0}); // a voice block: skipped
    ASSERT_EQ(read(0, b), 0);
    const uint16_t* out = blockOf(0, 34);
    EXPECT_EQ(out[7], 0x1000);
    EXPECT_EQ(out[9], 0x1200);
    EXPECT_EQ(out[11], 0x4000); // untouched
    EXPECT_EQ(out[28], 0x2000);
    ASSERT_EQ(kernel.posted.size(), 3u);
    EXPECT_EQ(kernel.words(1).size(), 4u + 29);
}

TEST_F(WordStreams, WriteFailuresAreReported)
{
    for (size_t capacity : {size_t{0}, size_t{100}, size_t{2 * 937 + 10}, size_t{2 * 1300 - 1}}) {
        MemoryPresetOutputStream out(capacity);
        EXPECT_NE(program.writeProgram(1, out), 0) << capacity;
    }
    MemoryPresetOutputStream small(2 * 211 - 2);
    EXPECT_NE(program.writeGlobalBlocks(small), 0);
    MemoryPresetOutputStream exact(2 * 1300);
    EXPECT_EQ(program.writeProgram(1, exact), 0);
}

// The check walk reads by the reader's rules: for every cut of a valid
// payload and for the damaged ones it answers what the read answers, and it
// changes no word and posts nothing.
TEST_F(WordStreams, CheckAnswersWhatTheReadAnswersAndChangesNothing)
{
    program.setModuleWord(1, 2, 9, 0x1111);
    program.addConnection(1, 23, 0, 0, 2, 1, 0x0800, 0x31);
    const Bytes prog = writePart(1);
    const Bytes mult = writeGlobals();
    std::vector<std::pair<int, Bytes>> payloads;
    for (size_t n = 0; n <= prog.size(); n += (n < 64 || prog.size() - n < 64) ? 1 : 37)
        payloads.emplace_back(1, Bytes(prog.begin(), prog.begin() + static_cast<long>(n)));
    for (size_t n = 0; n <= mult.size(); ++n)
        payloads.emplace_back(0, Bytes(mult.begin(), mult.begin() + static_cast<long>(n)));
    Bytes bad;
    appendWords(bad, {0x0200, 0x0300, 2, 0x0200, 0x0300});
    payloads.emplace_back(1, bad);
    payloads.emplace_back(5, prog);

    VektariKernelProgram other{kernel};
    other.initialise();
    const Bytes before = writePart(2);
    const Bytes globalsBefore = writeGlobals();
    for (const auto& [part, bytes] : payloads) {
        kernel.clear();
        MemoryPresetInputStream check(bytes);
        const int checked = program.checkProgram(part == 1 ? 2 : part, check);
        EXPECT_TRUE(kernel.posted.empty());
        EXPECT_EQ(writePart(2), before);
        EXPECT_EQ(writeGlobals(), globalsBefore);
        MemoryPresetInputStream in(bytes);
        const int rc = other.readProgram(part == 1 ? 2 : part, in);
        EXPECT_EQ(checked == 0, rc == 0) << part << " " << bytes.size();
        EXPECT_EQ(check.position(), in.position()) << part << " " << bytes.size();
    }
}

TEST(MemoryPresetStreams, ReadAndSkipRules)
{
    MemoryPresetInputStream in({1, 2, 3, 4, 5});
    int16_t v = 0;
    in.skip(-4); // never backwards
    EXPECT_EQ(in.readShort(v), 0);
    EXPECT_EQ(v, 0x0201);
    uint8_t buf[8] = {};
    EXPECT_EQ(in.readExactly(buf, 8), -1);
    EXPECT_EQ(buf[2], 5);
    EXPECT_TRUE(in.isExhausted());
    EXPECT_NE(in.readShort(v), 0);
    EXPECT_EQ(v, 0);
}

} // namespace
} // namespace vk
