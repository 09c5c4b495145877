// The program and patch chunk containers of the live sound: their bytes,
// whole-or-nothing reading with the finishing steps, and the processor's
// three chunk handlers with preset files.
#include "plugin/PresetChunks.h"
#include "plugin/VektariAudioFilter.h"
#include "tests/plugin/support/JuceTestEnvironment.h"
#include "tests/plugin/support/NamedParameterTable.h"
#include "tests/plugin/support/RecordingEditorServices.h"

#include "presets/ChunkContainer.h"
#include "presets/MVPresetStreams.h"
#include "presets/MorvanePreset.h"
#include "plugin/parameters/ParameterIds.h"
#include "plugin/parameters/ParameterRecords.h"
#include "plugin/parameters/VektariParameters.h"

#include "tests/support/CapturingKernel.h"
#include "engine/kernel/Opcodes.h"
#include "engine/modules/Chorus.h"
#include "engine/modules/GlobalModules.h"
#include "engine/modules/Mixer.h"
#include "engine/modules/Phaser.h"
#include "engine/modules/Reverb.h"
#include "engine/modules/StereoDelay.h"
#include "engine/modules/Vcf.h"
#include "engine/modules/Vco.h"
#include "engine/program/KernelMessages.h"
#include "engine/program/KernelProgram.h"
#include "tests/support/ThreadTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace vk::plugin;
using vk::presets::PresetChunk;
using vk::test::NamedParameterTable;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes modelWords(vk::SoftwareKernelProgram& p, int part)
{
    vk::MemoryPresetOutputStream out;
    EXPECT_EQ(part == 0 ? p.writeGlobalBlocks(out) : p.writeProgram(part, out), 0);
    return out.bytes;
}

Bytes bytesOf(const juce::MemoryBlock& b)
{
    const auto* p = static_cast<const uint8_t*>(b.getData());
    return Bytes(p, p + b.getSize());
}

std::vector<uint16_t> wordsOf(const vk::KernelMessage& m)
{
    return std::vector<uint16_t>(m.words.begin(), m.words.begin() + m.wordCount);
}

struct Containers : ::testing::Test {
    Containers()
    {
        program.initialise();
        target.diagnostic = [this](const char* line) { lines.emplace_back(line); };
    }

    juce::MemoryBlock writeProgram(int part)
    {
        juce::MemoryOutputStream out;
        EXPECT_TRUE(writeProgramContainer(target, part, out).wasOk());
        return out.getMemoryBlock();
    }
    juce::Result readProgram(int part, const juce::MemoryBlock& bytes)
    {
        juce::MemoryInputStream in(bytes, false);
        return readProgramContainer(target, part, in);
    }
    void clearLogs()
    {
        kernel.clear();
        table.log.clear();
        table.listener.calls.clear();
        lines.clear();
    }
    // The message that re-posts the part-router block.
    std::vector<uint16_t> routerMessage()
    {
        int n = 0;
        const uint16_t* b = program.getModuleBlock(0, 33, &n);
        return wordsOf(vk::messages::moduleBlock(0, 33, b, n));
    }
    // What every read ends with: the router block (programs only), then 972
    // and 971 through their mappers.
    void expectFinishingSteps(bool router, const std::string& what)
    {
        if (router) {
            ASSERT_FALSE(kernel.posted.empty()) << what;
            EXPECT_EQ(wordsOf(kernel.posted.back()), routerMessage()) << what;
        }
        const NamedParameterTable::Log reapplied{{972, table.cachedValue(972)}, {971, table.cachedValue(971)}};
        EXPECT_EQ(table.log, reapplied) << what;
    }

    vk::test::CapturingKernel kernel;
    vk::VektariKernelProgram program{kernel};
    NamedParameterTable table{program};
    PresetChunkTarget target{program, &table, {}};
    std::vector<std::string> lines;
};

TEST_F(Containers, ProgramAndPatchBytes)
{
    table.notifyValueChanged(2, 0.5f);
    const Bytes b = bytesOf(writeProgram(1));
    const Bytes info{0x6B, 0x68, 0x63, 0x61, 0x6F, 0x66, 0x6E, 0x69, 0x0C, 0, 0, 0,
                     'v',  'e',  'r',  's',  'i',  'o',  'n',  0,    2,    0, 0, 0};
    const Bytes end{0x6B, 0x68, 0x63, 0x61, 0x20, 0x64, 0x6E, 0x65, 0, 0, 0, 0};
    ASSERT_GT(b.size(), 36u);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 24), info);
    EXPECT_EQ(Bytes(b.end() - 12, b.end()), end);

    juce::MemoryInputStream in(b.data(), b.size(), false);
    std::vector<PresetChunk> chunks;
    ASSERT_TRUE(vk::presets::readChunkContainer(in, chunks).wasOk());
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[1].tag, vk::presets::ChunkTagProgram);
    EXPECT_EQ(bytesOf(chunks[1].payload), modelWords(program, 1));
    EXPECT_EQ(chunks[2].tag, vk::presets::ChunkTagParameterCache);
    std::vector<ParameterRecord> records;
    ASSERT_TRUE(parseParameterRecords(chunks[2].payload.getData(), chunks[2].payload.getSize(), records).wasOk());
    EXPECT_EQ(records.size(), 464u);
    EXPECT_EQ(records[2].name, "Osc1Rng");
    EXPECT_FLOAT_EQ(records[2].value, 0.5f);

    juce::MemoryOutputStream multi;
    ASSERT_TRUE(writeMultiContainer(target, multi).wasOk());
    juce::MemoryInputStream min(multi.getData(), multi.getDataSize(), false);
    ASSERT_TRUE(vk::presets::readChunkContainer(min, chunks).wasOk());
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[1].tag, vk::presets::ChunkTagMulti);
    EXPECT_EQ(bytesOf(chunks[1].payload), modelWords(program, 0));
    EXPECT_EQ(chunks[2].tag, vk::presets::ChunkTagMultiParameters);
    ASSERT_TRUE(parseParameterRecords(chunks[2].payload.getData(), chunks[2].payload.getSize(), records).wasOk());
    EXPECT_EQ(records.size(), 82u);

    juce::MemoryOutputStream unused;
    EXPECT_TRUE(writeProgramContainer(target, 3, unused).failed());
}

TEST_F(Containers, ShiftedContainerReadsNothingButFinishes)
{
    const juce::MemoryBlock written = writeProgram(1);
    program.setModuleWord(1, 3, 9, 0x2222);
    table.notifyValueChanged(2, 0.75f);
    table.notifyValueChanged(971, 0.4f);
    table.notifyValueChanged(972, 0.6f);
    const Bytes before = modelWords(program, 1);
    juce::MemoryBlock shifted("\0\0", 2);
    shifted.append(written.getData(), written.getSize());
    clearLogs();
    EXPECT_TRUE(readProgram(1, shifted).failed());
    EXPECT_EQ(lines.size(), shifted.getSize() / 4) << "every word is reported";
    EXPECT_EQ(modelWords(program, 1), before);
    EXPECT_FLOAT_EQ(table.cachedValue(2), 0.75f);
    ASSERT_EQ(kernel.posted.size(), 1u) << "only the router block";
    expectFinishingSteps(true, "shifted");
    EXPECT_EQ(table.log, (NamedParameterTable::Log{{972, 0.6f}, {971, 0.4f}}));

    // An empty stream: the same finishing steps.
    clearLogs();
    EXPECT_TRUE(readProgram(2, juce::MemoryBlock()).failed());
    ASSERT_EQ(kernel.posted.size(), 1u);
    expectFinishingSteps(true, "empty");

    // A patch read posts no router block.
    clearLogs();
    juce::MemoryInputStream none(nullptr, 0, false);
    EXPECT_TRUE(readMultiContainer(target, none).failed());
    EXPECT_TRUE(kernel.posted.empty());
    expectFinishingSteps(false, "patch");
}

TEST_F(Containers, UpperWrittenReadIntoLower)
{
    program.setModuleWord(1, 3, 9, 0x1111);
    program.setModuleWord(1, 24, 100, 0x0123);
    program.addConnection(1, 23, 0, 0, 2, 1, 0x0800, 0x31);
    for (int i = 0; i < ParameterSlotCount; ++i)
        if (parameterLayer(i) == 0)
            table.notifyValueChanged(i, static_cast<float>(i % 89) / 89.0f);
    ASSERT_NE(modelWords(program, 1), modelWords(program, 2));
    const juce::MemoryBlock upper = writeProgram(1);
    clearLogs();
    ASSERT_TRUE(readProgram(2, upper).wasOk());
    EXPECT_EQ(modelWords(program, 2), modelWords(program, 1));
    for (int i = 0; i < ParameterSlotCount; ++i)
        if (parameterLayer(i) == 1) {
            ASSERT_FLOAT_EQ(table.cachedValue(i), table.cachedValue(upperParameterIndex(i))) << i;
        }
    expectFinishingSteps(true, "lower");
    EXPECT_TRUE(lines.empty());
}

TEST_F(Containers, RecordsApplyInOrderAndUnknownOnesAreSkipped)
{
    // A container without 'info': two programs, a foreign record, values.
    program.setModuleWord(1, 3, 9, 0x1111);
    const Bytes first = modelWords(program, 1);
    program.setModuleWord(1, 3, 9, 0x2222);
    const Bytes second = modelWords(program, 1);
    program.setModuleWord(1, 3, 9, 0x0333);
    for (int i = 590; i <= 609; ++i)
        table.notifyValueChanged(i, 0.25f);
    table.notifyValueChanged(2, 0.9f);
    juce::MemoryOutputStream values;
    writeProgramValues(table, 0, values);
    table.notifyValueChanged(2, 0.1f);

    juce::MemoryOutputStream out;
    vk::presets::ChunksWriter w(out);
    w.buffer().write(first.data(), first.size());
    w.writeChunk(vk::presets::ChunkTagProgram);
    w.buffer().write(std::string(100, 'x').data(), 100);
    w.writeChunk(0x78797A21); // 'xyz!'
    w.buffer().write(second.data(), second.size());
    w.writeChunk(vk::presets::ChunkTagProgram);
    w.buffer() << values.getMemoryBlock();
    w.writeChunk(vk::presets::ChunkTagParameterCache);
    w.writeInfo(); // after the values: too late to set their version
    w.writeEnd();
    clearLogs();
    ASSERT_TRUE(readProgram(1, out.getMemoryBlock()).wasOk());

    EXPECT_EQ(modelWords(program, 1), second);
    const auto stop = wordsOf(vk::messages::command(vk::kOpStopParts, 1));
    int stops = 0;
    for (const auto& m : kernel.posted)
        stops += wordsOf(m) == stop ? 1 : 0;
    EXPECT_EQ(stops, 2) << "both programs were read";
    EXPECT_FLOAT_EQ(table.cachedValue(2), 0.9f);
    EXPECT_FLOAT_EQ(table.cachedValue(593), 0.5f) << "version 0: the defaults";
    EXPECT_FLOAT_EQ(table.cachedValue(609), 1.0f);
}

TEST_F(Containers, DamagedContainersChangeNothing)
{
    program.setModuleWord(1, 3, 9, 0x1111);
    table.notifyValueChanged(2, 0.9f);
    const juce::MemoryBlock whole = writeProgram(1);
    std::vector<PresetChunk> chunks;
    {
        juce::MemoryInputStream in(whole, false);
        ASSERT_TRUE(vk::presets::readChunkContainer(in, chunks).wasOk());
    }
    // Keeps the first `keepProg` bytes of the words and cuts `cutCach` off
    // the values.
    auto rebuild = [&](size_t keepProg, int cutCach) {
        juce::MemoryOutputStream out;
        vk::presets::ChunksWriter w(out);
        w.writeInfo();
        w.buffer().write(chunks[1].payload.getData(), std::min(keepProg, chunks[1].payload.getSize()));
        w.writeChunk(vk::presets::ChunkTagProgram);
        w.buffer().write(chunks[2].payload.getData(), chunks[2].payload.getSize() - static_cast<size_t>(cutCach));
        w.writeChunk(vk::presets::ChunkTagParameterCache);
        w.writeEnd();
        return out.getMemoryBlock();
    };
    struct Case {
        const char* what;
        juce::MemoryBlock bytes;
    };
    const Case cases[] = {
        {"words cut inside a block", rebuild(101, 0)},
        {"a value record cut", rebuild(SIZE_MAX, 3)},
        {"no end record", juce::MemoryBlock(whole.getData(), whole.getSize() - 12)},
        {"cut in the values", juce::MemoryBlock(whole.getData(), whole.getSize() - 40)},
    };
    program.setModuleWord(1, 3, 9, 0x2222);
    table.notifyValueChanged(2, 0.2f);
    const Bytes before = modelWords(program, 1);
    for (const Case& c : cases) {
        clearLogs();
        const juce::Result r = readProgram(1, c.bytes);
        EXPECT_TRUE(r.failed()) << c.what;
        EXPECT_EQ(modelWords(program, 1), before) << c.what;
        EXPECT_FLOAT_EQ(table.cachedValue(2), 0.2f) << c.what;
        EXPECT_TRUE(table.listener.calls.empty()) << c.what;
        ASSERT_EQ(kernel.posted.size(), 1u) << c.what;
        expectFinishingSteps(true, c.what);
    }
}

// ---- Words beyond what their controls reach ------------------------------------

// A sound on the product's table, as the processor holds it.
struct TableSound {
    vk::test::CapturingKernel kernel;
    vk::VektariKernelProgram program{kernel};
    VektariParameters table{(program.initialise(), program), nullptr};
    PresetChunkTarget target{program, &table, [](const char*) {}};

    juce::MemoryBlock write(int part)
    {
        juce::MemoryOutputStream out;
        EXPECT_TRUE((part == 0 ? writeMultiContainer(target, out) : writeProgramContainer(target, part, out)).wasOk());
        return out.getMemoryBlock();
    }
    juce::Result read(int part, const juce::MemoryBlock& bytes)
    {
        juce::MemoryInputStream in(bytes, false);
        return part == 0 ? readMultiContainer(target, in) : readProgramContainer(target, part, in);
    }
};

// Where a case's word lives in the program model: a module word, or the
// amount of a connection (made when the sound lacks it).
struct Place {
    std::function<void(vk::VektariKernelProgram&, int16_t)> put;
    std::function<int(const vk::VektariKernelProgram&)> get;
};

Place moduleWord(int part, int slot, int word, int at = -1)
{
    return {[=](vk::VektariKernelProgram& p, int16_t v) { p.setModuleWord(part, slot, word, v, at); },
            [=](const vk::VektariKernelProgram& p) {
                int n = 0;
                const uint16_t* b = p.getModuleBlock(part, slot, &n);
                return static_cast<int>(static_cast<int16_t>(b[at < 0 ? word : at]));
            }};
}

Place amount(int part, int sourceSlot, int sourcePort, int kind, int destSlot, int destInput)
{
    return {[=](vk::VektariKernelProgram& p, int16_t v) {
                if (p.findConnection(part, sourceSlot, sourcePort, kind, destSlot, destInput) < 0)
                    p.addConnection(part, sourceSlot, sourcePort, kind, destSlot, destInput, v, 0);
                p.setConnectionAmount(part, sourceSlot, sourcePort, kind, destSlot, destInput, v);
            },
            [=](const vk::VektariKernelProgram& p) {
                return static_cast<int>(p.getConnectionAmount(part, sourceSlot, sourcePort, kind, destSlot, destInput));
            }};
}

// A patch-effect word, with the effect's kind chosen first.
Place effectWord(int effect, int kind, int word)
{
    Place inWrapper = moduleWord(0, vk::kSlotPatchEffect1 + effect, word, word + vk::kWrappedBlockFirstWord);
    return {[=](vk::VektariKernelProgram& p, int16_t v) {
                p.setMultiEffectType(effect, kind);
                inWrapper.put(p, v);
            },
            inWrapper.get};
}

// A saved sound whose words lie beyond what the host reaches through their
// controls (a damaged song's state: the lower layer's cross-modulation at
// 1.98 played at 13 times the patch's level) reads as the nearer end of
// that reach, which is also what it saves; a word within reach reads as it
// was. One case a kind of control.
TEST(RestoredWords, WordsBeyondTheirControlsReachReadAsTheNearerEnd)
{
    using namespace vk;
    struct Case {
        const char* what;
        int part;
        Place place;
        int16_t damaged;
        int held;
    };
    const Case cases[] = {
        {"a connection amount (lower cross-modulation)", 2, amount(2, kSlotOsc2, 0, 0, kSlotOsc1, 0), 0x7F00, 0x4000},
        {"a connection amount below -1", 2, amount(2, kSlotOsc2, 0, 0, kSlotOsc1, 0), -0x7F00, -0x4000},
        {"a connection amount within reach", 2, amount(2, kSlotOsc2, 0, 0, kSlotOsc1, 0), -0x2000, -0x2000},
        {"a Q14 word (low-pass cutoff)", 1, moduleWord(1, kSlotFilter2, kVcfCutoff), 0x7FFF, 0x4000},
        {"a Q14 word within reach", 1, moduleWord(1, kSlotFilter2, kVcfCutoff), 0x1234, 0x1234},
        {"a switch (oscillator 2 sync)", 1, moduleWord(1, kSlotOsc2, kVcoSync), 127, 1},
        {"named steps (oscillator 1 octave, -1 to 2)", 2, moduleWord(2, kSlotOsc1, kVcoOctave), 256, 2},
        {"the oscillator mix", 2, moduleWord(2, kSlotMixer, kMixerLevel1), -0x1000, 0},
        {"a router's amount (Galaxy X 1)", 1, amount(1, kSlotGalaxy, kGalaxyXRotatedPort, 1, kSlotOsc1, 0),
         static_cast<int16_t>(0x8000), -0x4000},
        {"a patch control's connection in a layer (bend, 0 to 24 semitones)", 1,
         amount(1, kSlotKeyboard, kKeyboardBendPort, 0, kSlotOsc1, 0), -0x0800, 0},
        {"an effect slot's word (pre chorus mix)", 1, moduleWord(1, kSlotChorus1, kChorusMix), 0x6E00, 0x4000},
        {"an effect slot's steps (pre phaser stages, 2 to 6)", 1, moduleWord(1, kSlotPhaser1, kPhaserStageCount), 40,
         6},
        {"an effect slot's modulation amount", 1, amount(1, kPanelEnv1Slot, 0, 0, kSlotChorus1, 2), 0x7FFF, 0x4000},
        {"a patch effect's word (reverb output)", 0, effectWord(0, 3, kReverbGain), 0x7FFF, 0x4000},
        {"a patch effect's switch at its kind's default (delay link)", 0, effectWord(1, 2, kStereoDelayLink), 0x2000,
         0x2000},
        {"a patch word (arpeggiator pattern)", 0, moduleWord(0, kSlotArpeggiator, kArpClockMode), 100, 3},
        {"a word no control writes (oscillator 1's low-frequency switch), at the default layer's", 1,
         moduleWord(1, kSlotOsc1, kVcoLowFrequency), 255, 0},
    };
    for (const Case& c : cases) {
        TableSound sound;
        c.place.put(sound.program, c.damaged);
        ASSERT_EQ(c.place.get(sound.program), c.damaged) << c.what; // the model takes any word
        const juce::MemoryBlock saved = sound.write(c.part);
        ASSERT_TRUE(sound.read(c.part, saved).wasOk()) << c.what;
        EXPECT_EQ(c.place.get(sound.program), c.held) << c.what;
        // Saved again, it holds the word it plays.
        TableSound other;
        ASSERT_TRUE(other.read(c.part, sound.write(c.part)).wasOk()) << c.what;
        EXPECT_EQ(c.place.get(other.program), c.held) << c.what;
    }
}

// The held word reaches the kernel while the part is still stopped: the
// part never plays the damaged word.
TEST(RestoredWords, TheKernelHearsTheHeldWordBeforeThePartStarts)
{
    TableSound sound;
    const Place crossMod = amount(2, vk::kSlotOsc2, 0, 0, vk::kSlotOsc1, 0);
    crossMod.put(sound.program, 0x7F00);
    const juce::MemoryBlock saved = sound.write(2);
    sound.kernel.clear();
    ASSERT_TRUE(sound.read(2, saved).wasOk());
    const auto& posted = sound.kernel.posted;
    const auto isHeldAmount = [](const vk::KernelMessage& m) {
        return m.kind == vk::MessageKind::ConnectionAmount && m.words[2] == 0x4000;
    };
    const auto held = std::find_if(posted.begin(), posted.end(), isHeldAmount);
    ASSERT_NE(held, posted.end());
    const std::vector<uint16_t> start{0x0222, 0}; // part 2 starts
    const auto started
        = std::find_if(posted.begin(), posted.end(), [&](const vk::KernelMessage& m) { return wordsOf(m) == start; });
    ASSERT_NE(started, posted.end());
    EXPECT_LT(held, started);
}

// Every factory program and patch, and the default patch, lies within what
// the table reaches: holding it changes no word (an undamaged sound
// restores word for word).
TEST(RestoredWords, FactorySoundsAndTheDefaultPatchAreWithinReach)
{
    TableSound sound;
    for (int part : {0, 1, 2}) {
        const Bytes before = modelWords(sound.program, part);
        sound.table.holdWithinReach(part);
        EXPECT_EQ(modelWords(sound.program, part), before) << "the default patch, part " << part;
    }
    int files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(VK_FACTORY_DIR)) {
        const std::string ext = e.path().extension().string();
        if (ext != ".vpr" && ext != ".vmu")
            continue;
        juce::MemoryBlock data, header, payload;
        ASSERT_TRUE(juce::File(e.path().string()).loadFileAsData(data));
        ASSERT_TRUE(vk::presets::MorvanePreset::readFileParts(data, ext == ".vpr" ? "VektariProgram" : "VektariMulti",
                                                              header, payload)
                        .wasOk())
            << e.path();
        juce::MemoryInputStream in(payload, false);
        std::vector<PresetChunk> chunks;
        ASSERT_TRUE(vk::presets::readChunkContainer(in, chunks).wasOk()) << e.path();
        ++files;
        for (const PresetChunk& c : chunks) {
            if (c.tag != vk::presets::ChunkTagProgram && c.tag != vk::presets::ChunkTagMulti)
                continue;
            for (int part : c.tag == vk::presets::ChunkTagMulti ? std::vector<int>{0} : std::vector<int>{1, 2}) {
                juce::MemoryInputStream words(c.payload, false);
                vk::presets::MVPresetInputStream stream(&words);
                ASSERT_EQ(sound.program.readProgram(part, stream), 0) << e.path();
                const Bytes before = modelWords(sound.program, part);
                sound.table.holdWithinReach(part);
                EXPECT_EQ(modelWords(sound.program, part), before) << e.path() << ", part " << part;
            }
        }
    }
    EXPECT_GT(files, 30);
}

// Every word that no control writes, in a layer's voice and part modules and
// in the patch's own modules, reads back from a damaged state as the default
// patch's; every word a control wrote reads back as it was. Which words the
// controls write is found here by moving every control of the table through
// its range, in table order and back: a control that comes to write a held
// word fails the second half, a new word no control writes the first.
TEST(RestoredWords, WordsNoControlWritesReadAsTheDefaultPatchs)
{
    using namespace vk;
    using Word = std::pair<int, int>; // slot, word
    const auto heldSlot = [](int part, int slot) {
        if (part == 0) // the patch's own modules, not its effects or connections
            return slot == kSlotTransportGate || slot == kSlotPartRouter || slot == kSlotOutputStage
                   || slot == kSlotArpeggiator;
        // A layer's voice and part modules, not its effect slots or connections.
        return slot < kPartSlots && (slot < kSlotRingMod1 || slot > kSlotPhaser2) && slot != kSlotConnectionTable
               && slot != kSlotPlaceholder;
    };
    const auto wordsOfModel = [&](const vk::VektariKernelProgram& p, int part) {
        std::map<Word, int16_t> words;
        for (int slot = 0; slot < kSlotCount; ++slot) {
            int n = 0;
            const uint16_t* b = heldSlot(part, slot) ? p.getModuleBlock(part, slot, &n) : nullptr;
            for (int w = 3; b != nullptr && w < n; ++w)
                words[{slot, w}] = static_cast<int16_t>(b[w]);
        }
        return words;
    };
    for (int part : {0, 1, 2}) {
        TableSound sound;
        const std::map<Word, int16_t> defaults = wordsOfModel(sound.program, part);
        ASSERT_FALSE(defaults.empty());
        std::set<Word> written;
        std::map<Word, int16_t> last = defaults;
        const int count = sound.table.count();
        for (int pass = 0; pass < 2; ++pass)
            for (int k = 0; k < count; ++k) {
                const int index = pass == 0 ? k : count - 1 - k;
                if (sound.table.mapperAt(index) == nullptr)
                    continue;
                for (float v : {0.0f, 0.37f, 0.71f, 1.0f}) {
                    sound.table.setValue(index, v);
                    const std::map<Word, int16_t> now = wordsOfModel(sound.program, part);
                    for (const auto& [word, value] : now)
                        if (last.at(word) != value)
                            written.insert(word);
                    last = now;
                }
            }
        // What the controls made saves and restores word for word.
        const juce::MemoryBlock made = sound.write(part);
        ASSERT_TRUE(sound.read(part, made).wasOk());
        EXPECT_EQ(wordsOfModel(sound.program, part), last) << "part " << part;
        // Every other word, damaged, reads as the default patch's.
        int damaged = 0;
        for (const auto& [word, value] : defaults)
            if (written.count(word) == 0) {
                sound.program.setModuleWord(part, word.first, word.second, static_cast<int16_t>(value ^ 0x2A55));
                ++damaged;
            }
        EXPECT_GT(damaged, 40) << "part " << part;
        ASSERT_TRUE(sound.read(part, sound.write(part)).wasOk());
        const std::map<Word, int16_t> restored = wordsOfModel(sound.program, part);
        for (const auto& [word, value] : restored) {
            const int16_t expected = written.count(word) != 0 ? last.at(word) : defaults.at(word);
            EXPECT_EQ(value, expected) << "part " << part << ", slot " << word.first << ", word " << word.second
                                       << (written.count(word) != 0 ? " (a control writes it)" : "");
        }
    }
}

// ---- The processor's handlers -------------------------------------------------

class EditedFilter : public VektariAudioFilter {
public:
    EditorServices* activeEditorServices() override { return &recorder; }
    vk::test::RecordingEditorServices recorder;
};

std::unique_ptr<EditedFilter> makeFilter()
{
    auto f = std::make_unique<EditedFilter>();
    EXPECT_TRUE(f->initialise());
    return f;
}

TEST(ProcessorChunks, HandlersMoveTheirPartOfTheSound)
{
    auto f = makeFilter();
    vk::SoftwareKernelProgram& p = *f->getKernelProgram();

    p.setModuleWord(1, 3, 9, 0x1111);
    juce::MemoryOutputStream upper;
    ASSERT_TRUE(f->getUpperChunk().writeChunk(upper).wasOk());
    ASSERT_NE(modelWords(p, 2), modelWords(p, 1));
    juce::MemoryInputStream in(upper.getData(), upper.getDataSize(), false);
    ASSERT_TRUE(f->getLowerChunk().readChunk(in).wasOk());
    EXPECT_EQ(modelWords(p, 2), modelWords(p, 1));
    EXPECT_EQ(f->recorder.refreshedLayers, std::vector<int>{1});

    // The table starts with zeros cached while the model plays the default
    // patch: a patch saved right after start-up still holds the sound that
    // plays (volume, balance, tuning), so reading it back changes nothing.
    for (int round = 0; round < 2; ++round) {
        juce::MemoryOutputStream patch;
        ASSERT_TRUE(f->getMultiChunk().writeChunk(patch).wasOk());
        const Bytes globals = modelWords(p, 0);
        juce::MemoryInputStream pin(patch.getData(), patch.getDataSize(), false);
        ASSERT_TRUE(f->getMultiChunk().readChunk(pin).wasOk());
        EXPECT_EQ(modelWords(p, 0), globals) << "round " << round;
        EXPECT_TRUE(pin.isExhausted());
    }
    EXPECT_EQ(f->recorder.globalRefreshes, 2);

    // A damaged container is refused by the handler and still refreshes.
    juce::MemoryInputStream cut(upper.getData(), upper.getDataSize() - 1, false);
    EXPECT_TRUE(f->getUpperChunk().readChunk(cut).failed());
    EXPECT_EQ(f->recorder.refreshedLayers, (std::vector<int>{1, 0}));
}

// Off the message thread a read leaves one refresh request per layer, which
// the idle tick runs on the message thread.
VK_THREAD_TEST(ProcessorChunks, ReadsOnOtherThreadsDeferTheEditorRefresh)
{
    auto f = makeFilter();
    juce::MemoryOutputStream upper;
    ASSERT_TRUE(f->writeProgramChunk(1, upper).wasOk());
    juce::MemoryOutputStream patch;
    ASSERT_TRUE(f->writeMultiChunk(patch).wasOk());
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) {
            juce::MemoryInputStream in(upper.getData(), upper.getDataSize(), false);
            EXPECT_TRUE(f->readProgramChunk(2, in).wasOk());
        }
        juce::MemoryInputStream pin(patch.getData(), patch.getDataSize(), false);
        EXPECT_TRUE(f->readMultiChunk(pin).wasOk());
    });
    worker.join();
    EXPECT_TRUE(f->recorder.refreshedLayers.empty());
    EXPECT_EQ(f->recorder.globalRefreshes, 0);

    MorvaneAudioFilter::KernelIdle idle(nullptr, f.get());
    idle.timerCallback();
    EXPECT_EQ(f->recorder.refreshedLayers, std::vector<int>{1});
    EXPECT_EQ(f->recorder.globalRefreshes, 1);
    idle.timerCallback();
    EXPECT_EQ(f->recorder.refreshedLayers.size(), 1u);
}

juce::MemoryBlock fileBytes(const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData(b);
    return b;
}

// A preset file of the upper layer, cut at every byte, loads whole or is
// refused through the real handler: the layer then holds either the file's
// sound or the sound it had, never a mixture.
TEST(ProcessorChunks, CutFilesLoadWholeOrNotAtAll)
{
    auto f = makeFilter();
    vk::SoftwareKernelProgram& p = *f->getKernelProgram();
    std::string name = juce::File::getSpecialLocation(juce::File::tempDirectory)
                           .getChildFile("vk-chunks-test-XXXXXX")
                           .getFullPathName()
                           .toStdString();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    const juce::File folder{juce::String(name)};

    p.setModuleWord(1, 3, 9, 0x1111);
    p.setModuleWord(1, 24, 100, 0x0123);
    p.addConnection(1, 23, 0, 0, 2, 1, 0x0800, 0x31);
    vk::presets::MorvanePreset saved(nullptr, "VektariProgram", ".vpr", folder, "U_1");
    ASSERT_TRUE(saved.save(&f->getUpperChunk()).wasOk());
    // What the file sounds like once loaded (its parameter values included).
    ASSERT_TRUE(saved.load(&f->getUpperChunk()).wasOk());
    const Bytes fileSound = modelWords(p, 1);
    const juce::MemoryBlock compressed = fileBytes(saved.getPath());

    // The same file with its payload stored plain (flags 0).
    juce::MemoryBlock plain;
    {
        const auto* b = static_cast<const char*>(compressed.getData());
        juce::MemoryInputStream head(compressed, false);
        head.skipNextBytes(4);
        const size_t flagsAt = 8 + static_cast<size_t>(head.readInt()) + 5; // "XML\0", n, header, "DATA\0"
        const size_t payloadAt = flagsAt + 4;
        juce::MemoryInputStream zipped(b + payloadAt, compressed.getSize() - payloadAt, false);
        juce::GZIPDecompressorInputStream unzip(zipped);
        juce::MemoryOutputStream out;
        out.write(b, flagsAt);
        out.writeInt(0);
        out.writeFromInputStream(unzip, -1);
        plain = out.getMemoryBlock();
    }

    p.setModuleWord(1, 3, 9, 0x2222);
    p.removeConnection(1, 23, 0, 0, 2, 1);
    // The layer's own sound as a container, to go back to after each load
    // (a load also brings the file's parameter values).
    juce::MemoryOutputStream own;
    ASSERT_TRUE(f->getUpperChunk().writeChunk(own).wasOk());
    auto restoreOwnSound = [&] {
        juce::MemoryInputStream in(own.getData(), own.getDataSize(), false);
        ASSERT_TRUE(f->getUpperChunk().readChunk(in).wasOk());
    };
    restoreOwnSound();
    Bytes ownSound = modelWords(p, 1);
    ASSERT_NE(ownSound, fileSound);

    const juce::File cutFile = folder.getChildFile("cut.vpr");
    const juce::MemoryBlock* files[] = {&compressed, &plain};
    for (const juce::MemoryBlock* whole : files) {
        int loads = 0;
        // (From one byte: an empty file is no file, which loads as nothing.)
        for (size_t n = 1; n <= whole->getSize(); ++n) {
            ASSERT_TRUE(cutFile.replaceWithData(whole->getData(), n));
            vk::presets::MorvanePreset cut(nullptr, cutFile, "VektariProgram");
            const bool ok = cut.load(&f->getUpperChunk()).wasOk();
            const Bytes now = modelWords(p, 1);
            if (ok) {
                ++loads;
                ASSERT_EQ(now, fileSound) << n;
                // Back to the layer's own sound for the next cut.
                restoreOwnSound();
                ownSound = modelWords(p, 1);
            } else {
                ASSERT_EQ(now, ownSound) << n;
            }
        }
        EXPECT_GE(loads, 1);
        // Only the whole file, or cuts in the bytes after the end record
        // that zlib's trailer does not protect, may load.
        EXPECT_LE(loads, whole == &plain ? 1 : 8);
    }
    folder.deleteRecursively();
}

} // namespace
