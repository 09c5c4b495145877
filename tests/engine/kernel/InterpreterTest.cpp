/*
 * Feeds short arrays of command words to KernelInterpreter and checks two things: the number
 * execute returns and the calls it makes on its target. LoggingTarget turns those calls into lines
 * of text, so a wrong call, argument or order shows up as a difference between two string lists.
 * runCases gives each table row a new target and interpreter, so nothing carries over between
 * rows. Tests that need a chosen target result or array limit build their own pair.
 */
#include "engine/kernel/Interpreter.h"
#include "engine/kernel/KernelMessage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace vk {
namespace {

std::string fmt(const char* f, auto... args)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, f, args...);
    return buf;
}

// Records every call as one line of text.
class LoggingTarget final : public KernelCommandTarget {
public:
    // Writes fixed outputs, so a report ending in "u3 0.50" proves that the interpreter handed
    // them on from this call to reportValue.
    void setPartParameter(int part, int slot, int word, int16_t raw, float* display, int32_t* unit) override
    {
        log.push_back(fmt("param p%d s%d w%d v%d", part, slot, word, raw));
        *display = 0.5f;
        *unit = 3;
    }
    // Leaves both outputs untouched, so the report after it shows the interpreter's own starting
    // values, "u0 0.00".
    void setGlobalParameter(int slot, int word, int16_t raw, float*, int32_t*) override
    {
        log.push_back(fmt("gparam s%d w%d v%d", slot, word, raw));
    }
    void reportValue(int part, int group, int type, int instance, int word, int unit, float value) override
    {
        log.push_back(fmt("report %d %d %d %d %d u%d %.2f", part, group, type, instance, word, unit, value));
    }
    void setConnectionAmount(int part, int index, int16_t amount) override
    {
        log.push_back(fmt("amount p%d i%d %d", part, index, amount));
    }
    void setConnectionExtra(int part, int index, uint16_t extra) override
    {
        log.push_back(fmt("extra p%d i%d %d", part, index, extra));
    }
    int addConnection(int part, int index, const uint16_t* ext) override
    {
        log.push_back(fmt("add p%d i%d %x..%x", part, index, ext[0], ext[7]));
        return addResult;
    }
    int removeConnection(int part, int index) override
    {
        log.push_back(fmt("remove p%d i%d", part, index));
        // Differs from the interpreter's own -1, so the test can tell whose result came back.
        return -4;
    }
    int replaceConnection(int part, int index, const uint16_t* ext) override
    {
        log.push_back(fmt("replace p%d i%d %x..%x", part, index, ext[0], ext[7]));
        return 0;
    }
    void midiEvent(int status, int note, int velocity) override
    {
        log.push_back(fmt("midi %02x %d %d", status, note, velocity));
    }
    void enablePart(int part, bool on) override { log.push_back(fmt("enable p%d %d", part, on ? 1 : 0)); }
    void applyPartBlock(int part, int slot, int blockWords, const uint16_t* cmd) override
    {
        // cmd starts at the command's length word, so cmd[2] is the first word of the block
        // itself: 0x0200 in {0x0116, 0x0300, 7, 0x0101, 0x0200, ...}.
        log.push_back(fmt("block p%d s%d n%d w0=%x", part, slot, blockWords, cmd[2]));
    }
    void applyGlobalBlock(int slot, int blockWords, const uint16_t* cmd) override
    {
        log.push_back(fmt("gblock s%d n%d w0=%x", slot, blockWords, cmd[2]));
    }
    int partNoteOn(int part, int note, int velocity) override
    {
        log.push_back(fmt("noteon p%d %d %d", part, note, velocity));
        return noteOnResult;
    }
    bool partNoteOff(int part, int note) override
    {
        log.push_back(fmt("noteoff p%d %d", part, note));
        return note == 60;
    }
    void stopParts(int part) override { log.push_back(fmt("stop %d", part)); }
    void startParts(int part) override { log.push_back(fmt("start %d", part)); }
    void partHook(int part, uint16_t a, uint16_t b) override { log.push_back(fmt("hook p%d %x %x", part, a, b)); }
    void pitchBendWord(int part, int word) override { log.push_back(fmt("bend p%d %x", part, word)); }
    void aftertouchWord(int part, int word) override { log.push_back(fmt("touch p%d %x", part, word)); }

    std::vector<std::string> log;
    int addResult = 0;
    // With 0 the interpreter answers 1 for a note-on; a negative value is passed through
    // unchanged.
    int noteOnResult = 0;
};

struct Case {
    const char* name;
    std::vector<uint16_t> words;
    int result;
    std::vector<std::string> log;
    int count = -1; // -1: all words
};

void runCases(const std::vector<Case>& cases)
{
    for (const auto& c : cases) {
        LoggingTarget t;
        KernelInterpreter interp(t);
        const int n = c.count < 0 ? static_cast<int>(c.words.size()) : c.count;
        auto words = c.words;
        words.resize(words.size() + 16, 0xEEEE); // what lies after the count
        EXPECT_EQ(interp.execute(words.data(), n), c.result) << c.name;
        EXPECT_EQ(t.log, c.log) << c.name;
    }
}

TEST(InterpreterTest, ParameterAndConnectionOpcodes)
{
    // Word 0 holds the opcode in its low byte and the part in its high byte: 0 is global, 1 is
    // part index 0. For a parameter, word 1 is type and group, and word 2 is word index and
    // instance, so 0x0300, 0x0501 means type 3, group 0, word 5, instance 1. A connection index
    // sits in the high byte of word 1: 0x5F00 is 95.
    runCases({
        {"set a voice parameter: report carries the set-one's display and unit",
         {0x010C, 0x0300, 0x0501, 0x2000},
         0,
         {"param p0 s3 w5 v8192", "report 1 0 3 1 5 u3 0.50"}},
        {"a (type, instance) that names no slot sets nothing but still reports 0",
         {0x010C, 0x0300, 0x0502, 0x2000},
         0,
         {"report 1 0 3 2 5 u0 0.00"}},
        {"a global slot for a part sets nothing", {0x020C, 0x0102, 0x0500, 0x4000}, 0, {"report 2 2 1 0 5 u0 0.00"}},
        {"global set goes to the global modules",
         {0x000C, 0x0102, 0x0500, 0x4000},
         0,
         {"gparam s32 w5 v16384", "report 0 2 1 0 5 u0 0.00"}},
        {"part byte 5 sets nothing", {0x050C, 0x0300, 0x0500, 0x4000}, 0, {"report 5 0 3 0 5 u0 0.00"}},
        {"negative values stay signed",
         {0x020C, 0x0801, 0x0700, 0xC000},
         0,
         {"param p1 s23 w7 v-16384", "report 2 1 8 0 7 u3 0.50"}},
        {"connection amount and extra",
         {0x020D, 0x0500, 0xC000, 0x1111, 0x010E, 0x5F00, 0x0013, 0},
         0,
         {"amount p1 i5 -16384", "extra p0 i95 19"}},
        {"amount for part 0 is ignored", {0x000D, 0x0500, 0x4000, 0}, 0, {}},
        {"live add passes the external form", {0x010F, 0x0300, 0xA1, 2, 3, 4, 5, 6, 7, 0xA8}, 0, {"add p0 i3 a1..a8"}},
        {"remove answers its own result", {0x0210, 0x0700}, -4, {"remove p1 i7"}},
        {"replace", {0x0311, 0x0100, 0xB1, 2, 3, 4, 5, 6, 7, 0xB8}, 0, {"replace p2 i1 b1..b8"}},
    });
}

TEST(InterpreterTest, PartAndNoteOpcodes)
{
    // The part is coded differently by opcode. Note-on keeps the part index in the top four bits
    // and the channel in the next four, so 0x111A is index 1, channel 1. Aftertouch takes the
    // whole high byte as the index, while bend counts from 1: 0x0128 reaches index 1, but 0x0124
    // reaches index 0. In 0x643C the velocity is 0x64 = 100 and the note 0x3C = 60.
    runCases({
        {"disable then enable part 1", {0x0114, 0, 0x0115, 0}, 0, {"enable p0 0", "enable p0 1"}},
        {"stop all, start one", {0x0020, 0, 0x0222, 0}, 0, {"stop 0", "start 2"}},
        {"no-effect opcodes 24 and 25", {0x0118, 7, 0x0119, 7}, 0, {}},
        {"part hook reads words 2 and 3", {0x0123, 0, 0x1234, 0x5678}, 0, {"hook p0 1234 5678"}},
        {"note-on on channel 1 succeeds with 1", {0x111A, 0x643C}, 1, {"noteon p1 60 100"}},
        {"note-on on another channel does nothing", {0x121A, 0x643C}, 0, {}},
        {"note-off of a held note answers 1", {0x001B, 0x003C}, 1, {"noteoff p0 60"}},
        {"note-off of another note answers 0", {0x001B, 0x003D}, 0, {"noteoff p0 61"}},
        {"note-on for part index 4 is ignored", {0x411A, 0x643C}, 0, {}},
        {"bend for parts 1-4 only", {0x0124, 0x8000, 0x0524, 0x4000, 0x0024, 0x4000}, 0, {"bend p0 8000"}},
        {"aftertouch takes the part index from the high byte",
         {0x0128, 0x7F3C, 0x0328, 0x40FF},
         0,
         {"touch p1 7f3c", "touch p3 40ff"}},
        {"aftertouch for part index 4 is ignored", {0x0428, 0x7F3C}, 0, {}},
    });
}

TEST(InterpreterTest, MidiEvents)
{
    // The high byte of word 0 is the MIDI status, and its low four bits select the part index.
    // With count 1 the controller number lies beyond the count, yet it is read: the count limits
    // where commands start.
    runCases({
        {"note-on for part index 1", {0x9112, 0x643C}, 0, {"midi 91 60 100"}},
        {"controller 123 is read whole with word count 1", {0xB112, 123}, 0, {"midi b1 123 0"}, 1},
        {"channel 4 names no part", {0x9412, 0x643C, 0x9F12, 0x643C}, 0, {}},
    });
}

TEST(InterpreterTest, ResultsAndStops)
{
    // Commands without a result leave the earlier one standing, so 1 survives a later disable. An
    // unknown opcode overrides it with -1, but calls already made stay made.
    runCases({
        {"unknown opcode stops the run with -1", {0x0114, 0, 0x0113, 0, 0x0115, 0}, -1, {"enable p0 0"}},
        {"opcodes without meaning", {0x010B, 0}, -1, {}},
        {"opcode 33", {0x0121, 0}, -1, {}},
        {"opcode 41", {0x0129, 0}, -1, {}},
        {"result is the last command's that has one", {0x001B, 0x003C, 0x0114, 0}, 1, {"noteoff p0 60", "enable p0 0"}},
        {"a later result replaces an earlier one",
         {0x001B, 0x003C, 0x001B, 0x003D},
         0,
         {"noteoff p0 60", "noteoff p0 61"}},
        {"word count 0 runs nothing", {0x0114, 0}, 0, {}, 0},
    });
    LoggingTarget t;
    t.noteOnResult = -3;
    KernelInterpreter interp(t);
    const uint16_t on[] = {0x011A, 0x643C};
    EXPECT_EQ(interp.execute(on, 2), -3) << "a failed note-on answers its negative result";
}

// The length includes four header words, so 7 gives 3 block words and 8 gives 4. In the first row
// 0xFFFF is the skipped word; a run that did not step over it would take it for a command. Type
// and group select the slot: 0x3201 is a part's slot 28, 0x3102 is global slot 36.
TEST(InterpreterTest, BlockCommands)
{
    // An odd-length block (7 words: 3 block words) is followed by one
    // skipped word; the next command starts after it.
    runCases({
        {"odd length skips one word",
         {0x0116, 0x0300, 7, 0x0101, 0x0200, 0x0300, 0x0014, 0xFFFF, 0x0115, 0},
         0,
         {"block p0 s3 n3 w0=200", "enable p0 1"}},
        {"even length",
         {0x0116, 0x0900, 8, 0x0001, 0x0200, 0x0900, 12, 8, 0x0115, 0},
         0,
         {"block p0 s9 n4 w0=200", "enable p0 1"}},
        {"connection table block for slot 28",
         {0x0116, 0x3201, 8, 0x0001, 0x01A0, 0x32, 3, 0, 0x0114, 0},
         0,
         {"block p0 s28 n4 w0=1a0", "enable p0 0"}},
        {"global block goes to the global modules",
         {0x0016, 0x3102, 8, 0x0101, 0x0102, 0x3101, 40, 8},
         0,
         {"gblock s36 n4 w0=102"}},
        {"a part block naming a global slot is ignored",
         {0x0116, 0x3102, 8, 0x0101, 0x0102, 0x3101, 40, 8, 0x0115, 0},
         0,
         {"enable p0 1"}},
        {"a length below the header stops the run", {0x0116, 0x0300, 3, 0x0101, 0x0115, 0}, -1, {}},
    });
}

TEST(InterpreterTest, CommandsNearTheEndOfTheArrayAreNotReadPastIt)
{
    LoggingTarget t;
    KernelInterpreter interp(t);
    std::vector<uint16_t> words(KernelMessage::kMaxWords, 0);
    for (int i = 0; i + 1 < KernelMessage::kMaxWords; i += 2)
        words[i] = 0x0118; // no-effect commands up to the end
    // A live add starting 4 words before the end would need 10 words.
    words[KernelMessage::kMaxWords - 4] = 0x010F;
    // The fillers run without a trace; the add then has only 4 of its 10 words inside the array
    // and must fail before the target is called.
    EXPECT_EQ(interp.execute(words.data(), KernelMessage::kMaxWords), -1);
    EXPECT_TRUE(t.log.empty());

    // A block whose length runs past the array is rejected.
    words.assign(KernelMessage::kMaxWords, 0);
    words[500] = 0x0116;
    words[501] = 0x0300;
    words[502] = 12; // would end at word 512
    // The third argument limits the words that may be read from the pointer, separately from the
    // count to run. Count 4 admits the command, but its length 12 exceeds the limit 10.
    EXPECT_EQ(interp.execute(words.data() + 500, 4, 10), -1);
    EXPECT_TRUE(t.log.empty());

    // A block that ends exactly at the array's end runs, even with an odd
    // length whose skipped word would lie beyond it.
    words[502] = 7;
    words[503] = 0x0101;
    // 503 - 3 is word 500 again, where the opcode and slot set above still stand. Length 7 just
    // fits the limit 7. The block words are zeros from the assign, hence w0=0.
    EXPECT_EQ(interp.execute(words.data() + 503 - 3, 7, 7), 0);
    EXPECT_EQ(t.log, std::vector<std::string>{"block p0 s3 n3 w0=0"});
}

} // namespace
} // namespace vk
