#include "engine/graph/ConnectionManager.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace vk {
namespace {

Connection conn(int srcSlot, int srcPort, int dstSlot, int dstInput, int kind = 0, int16_t amount = 0x4000,
                uint16_t extra = 0)
{
    Connection c;
    c.word = Connection::makeWord(slotInfo(dstSlot).group, 0, srcSlot, srcPort, 0, dstSlot, dstInput, kind);
    c.amount = amount;
    c.extra = extra;
    return c;
}

std::array<uint16_t, 8> external(const Connection& c)
{
    std::array<uint16_t, 8> w{};
    writeExternalConnection(c, w.data());
    return w;
}

TEST(ConnectionManager, InsertKeepsKeyOrderAndPutsEqualKeysFirst)
{
    ConnectionManager m;
    EXPECT_EQ(m.insert(23, 0, 0, 2, 1, 100, 0, 0), 0); // LFO -> osc 1 pitch
    EXPECT_EQ(m.insert(6, 0, 0, 8, 1, 200, 0, 0), 1); // envelope -> amplifier
    EXPECT_EQ(m.insert(0, 0, 0, 6, 0, 300, 0, 0), 1); // gate -> envelope 1 (slot 6 < 8)
    EXPECT_EQ(m.insert(26, 0, 0, 29, 0, 400, 0, 0), 3); // part destination after voice ones
    EXPECT_EQ(m.insert(1, 0, 0, 2, 1, 500, 0, 0), 0); // same key as the LFO one: goes first
    ASSERT_EQ(m.count(), 5);
    EXPECT_EQ(m.at(0).amount, 500);
    EXPECT_EQ(m.at(1).amount, 100);
    for (int i = 1; i < m.count(); ++i)
        EXPECT_LE(m.at(i - 1).key(), m.at(i).key());
    EXPECT_EQ(m.at(4).destGroup(), kGroupPart);
    EXPECT_EQ(m.voiceConnections(), 4);
    EXPECT_EQ(m.voicePartConnections(), 5);
    EXPECT_EQ(m.inputCount(slotFirstInput(2) + 1), 2);
    EXPECT_EQ(m.firstConnection(2), 0);
    EXPECT_EQ(m.firstConnection(6), 2);
    EXPECT_EQ(m.firstConnection(3), m.count()); // nothing arrives
}

TEST(ConnectionManager, FullTableRefusesInsertAndStaysUnchanged)
{
    ConnectionManager m;
    for (int i = 0; i < ConnectionManager::kCapacity; ++i)
        ASSERT_GE(m.insert(23, 0, i % 16, 16, i % 12, static_cast<int16_t>(i), 0, 0), 0) << i;
    std::vector<Connection> before(m.connections(), m.connections() + m.count());
    EXPECT_EQ(m.insert(23, 0, 0, 2, 0, 1, 0, 0), -1);
    EXPECT_EQ(m.insertAt(0, conn(23, 0, 2, 0), nullptr), -1);
    ASSERT_EQ(m.count(), 96);
    for (int i = 0; i < 96; ++i) {
        EXPECT_EQ(m.at(i).word, before[i].word);
        EXPECT_EQ(m.at(i).amount, before[i].amount);
    }
    // A full table also refuses a replace.
    EXPECT_EQ(m.replace(23, 0, 23, 1, 0, 16, 0, 1, 0, 0), -1);
}

TEST(ConnectionManager, RemoveReplaceUpdateAndIndexOperations)
{
    ConnectionManager m;
    m.insert(23, 0, 0, 2, 1, 100, 0, 0);
    m.insert(23, 0, 0, 3, 1, 101, 0, 0);
    m.insert(6, 0, 0, 8, 1, 200, 0, 0);
    EXPECT_EQ(m.update(23, 0, 0, 3, 1, 777, 0x31, 5), 1);
    EXPECT_EQ(m.at(1).amount, 777);
    EXPECT_EQ(m.at(1).extra, 0x31);
    EXPECT_EQ(m.at(1).bits14to16(), 5);
    EXPECT_EQ(m.update(23, 1, 0, 3, 1, 1, 0, 0), -1); // other port: no match

    // Replace the first connection at or above the new key whose source is slot 23.
    EXPECT_EQ(m.replace(23, 0, 26, 0, 0, 3, 1, 55, 0, 0), 1);
    EXPECT_EQ(m.at(1).sourceSlot(), 26);
    EXPECT_EQ(m.replace(9, 0, 26, 0, 0, 2, 0, 55, 0, 0), -1);

    EXPECT_EQ(m.remove(26, 0, 0, 3, 1), 1);
    EXPECT_EQ(m.remove(26, 0, 0, 3, 1), -1);
    ASSERT_EQ(m.count(), 2);
    EXPECT_EQ(m.inputCount(slotFirstInput(3) + 1), 0);

    EXPECT_TRUE(m.setAmount(0, -5));
    EXPECT_TRUE(m.setExtra(1, 0x22));
    EXPECT_FALSE(m.setAmount(2, 1));
    EXPECT_FALSE(m.setExtra(-1, 1));
    EXPECT_FALSE(m.removeAt(2, nullptr));
    EXPECT_EQ(m.at(0).amount, -5);
    EXPECT_EQ(m.at(1).extra, 0x22);
}

TEST(ConnectionManager, ExternalFormRoundTrips)
{
    // LFO (part slot 23) port 2 -> oscillator 2 (slot 3) input 4, kind 3,
    // flag bit, bits 14-16 = 6, curve 2 scale 3.
    Connection c;
    c.word = Connection::makeWord(kGroupVoice, 1, 23, 2, 6, 3, 4, 3);
    c.amount = -1234;
    c.extra = 3 << 4 | 2;
    const auto w = external(c);
    EXPECT_EQ(w[0], 0x0101); // part group, flag
    EXPECT_EQ(w[1], 0x0008); // instance 0, type 8
    EXPECT_EQ(w[2], 0x0002); // voice group, port 2
    EXPECT_EQ(w[3], 0x0006);
    EXPECT_EQ(w[4], 0x0103); // instance 1, type 3
    EXPECT_EQ(w[5], 0x0304);
    EXPECT_EQ(w[6], static_cast<uint16_t>(-1234));
    EXPECT_EQ(w[7], 0x32);
    Connection back;
    ASSERT_TRUE(readExternalConnection(w.data(), &back));
    EXPECT_EQ(back.word, c.word);
    EXPECT_EQ(back.amount, c.amount);
    EXPECT_EQ(back.extra, c.extra);
    EXPECT_EQ(external(back), w);
}

TEST(ConnectionManager, ReadingValidatesOutsideConnections)
{
    const auto base = external(conn(23, 2, 3, 4));
    struct Case {
        const char* what;
        int word;
        uint16_t value;
        bool kept;
    };
    const Case cases[] = {
        {"source names no slot", 1, 0x0005, false}, // type 5 exists nowhere
        {"destination instance beyond", 4, 0x0203, false}, // oscillator 3
        {"destination input beyond", 5, 0x0006, false}, // oscillators have 6 inputs
        {"last destination input", 5, 0x0005, true},
        {"source port beyond", 2, 0x0003, false}, // the LFO has three ports
        {"last source port", 2, 0x0002, true},
    };
    for (const Case& k : cases) {
        auto w = base;
        w[k.word] = k.value;
        Connection c;
        EXPECT_EQ(readExternalConnection(w.data(), &c), k.kept) << k.what;
    }
    // Scale indices outside 0-13 count as 0; the curve stays.
    for (int scale : {14, 100, -1}) {
        auto w = base;
        w[7] = static_cast<uint16_t>(scale << 4 | 5);
        Connection c;
        ASSERT_TRUE(readExternalConnection(w.data(), &c));
        EXPECT_EQ(c.scaleIndex(), 0) << scale;
        EXPECT_EQ(c.curve(), 5);
    }
}

// A scale above 1 stays where valid tables put one (pitch, cutoff) and on
// modules whose output is bounded whatever arrives; on any other input of a
// module whose level follows its inputs it reads as 1 (a factor of 100 on
// the amplifier's audio input played at +40 dB). Factors of at most 1 stay
// everywhere.
TEST(ConnectionManager, ScalesAboveOneStayOnlyWhereTheyCannotRaiseALevel)
{
    struct Case {
        const char* what;
        int srcSlot, srcPort, dstSlot, dstInput, scale;
        bool kept;
    };
    const Case cases[] = {
        {"oscillator pitch, 100", kSlotModEnv1, 0, kSlotOsc1, 0, 5, true},
        {"oscillator pulse width, 108", kSlotLfo, 0, kSlotOsc2, 2, 6, true},
        {"low-pass cutoff, 108", kSlotModEnv1, 0, kSlotFilter2, 1, 6, true},
        {"high-pass cutoff, 56.1", kSlotKeyboard, 0, kSlotFilter1, 1, 12, true},
        {"envelope attack, key follow 0.345", kSlotKeyboard, 1, kSlotEnv1, 2, 11, true},
        {"envelope release, 48", kSlotKeyboard, 1, kSlotEnv2, 5, 3, true},
        {"amplifier audio, 0.345", kSlotFilter2, 0, kSlotAmp, 0, 11, true},
        {"amplifier audio, 0", kSlotFilter2, 0, kSlotAmp, 0, 13, true},
        {"amplifier audio, 100", kSlotFilter2, 0, kSlotAmp, 0, 5, false},
        {"amplifier tremolo, 7", kSlotModEnv1, 0, kSlotAmp, 2, 1, false},
        {"amplifier envelope, 9", kSlotEnv1, 0, kSlotAmp, 4, 2, false},
        {"low-pass resonance, 72.4", kSlotGalaxy, 0, kSlotFilter2, 2, 4, false},
        {"mixer input, 48", kSlotOsc1, 0, kSlotMixer, 0, 3, false},
        {"chorus feedback modulation, 108", kSlotEnv2, 0, kSlotChorus1, 5, 6, false},
        {"LFO rate, 24", kSlotKeyboard, 0, kSlotLfo, 2, 10, false},
        {"patch effect input, 100", kSlotOutputStage, 0, kSlotPatchEffect1, 0, 5, false},
    };
    for (const Case& k : cases) {
        const Connection sent
            = conn(k.srcSlot, k.srcPort, k.dstSlot, k.dstInput, 2, -0x6000, static_cast<uint16_t>(k.scale << 4 | 3));
        ASSERT_TRUE(connectionEndpointsValid(sent)) << k.what;
        Connection c;
        ASSERT_TRUE(readExternalConnection(external(sent).data(), &c)) << k.what;
        EXPECT_EQ(c.scaleIndex(), k.kept ? k.scale : 0) << k.what;
        EXPECT_EQ(c.curve(), 3) << k.what;
        EXPECT_EQ(c.word, sent.word) << k.what;
        EXPECT_EQ(c.amount, sent.amount) << k.what;
    }
}

std::vector<uint16_t> externalWords(const std::vector<Connection>& conns)
{
    std::vector<uint16_t> words;
    for (const Connection& c : conns) {
        const auto w = external(c);
        words.insert(words.end(), w.begin(), w.end());
    }
    return words;
}

TEST(ConnectionManager, TableInTwoPiecesIsAdoptedOnTheLastPiece)
{
    ConnectionManager m;
    m.insert(23, 0, 0, 2, 1, 100, 0, 0); // the old table
    std::vector<Connection> first, second;
    for (int i = 0; i < 31; ++i)
        first.push_back(conn(23, 0, 16 + i % 2, i % 12, i / 12));
    for (int i = 0; i < 14; ++i)
        second.push_back(conn(26, 0, 4, i % 4, i / 4));
    Connection storage[ConnectionManager::kCapacity];
    const auto w1 = externalWords(first);
    m.load(w1.data(), 31, storage, true, false);
    EXPECT_EQ(m.count(), 1); // not yet
    EXPECT_EQ(m.pending(), 31);
    const auto w2 = externalWords(second);
    m.load(w2.data(), 14, storage, false, true);
    ASSERT_EQ(m.count(), 45);
    EXPECT_EQ(m.pending(), 0);
    for (int i = 1; i < m.count(); ++i)
        EXPECT_LE(m.at(i - 1).key(), m.at(i).key());
    EXPECT_EQ(m.arriving(4), 14);
    EXPECT_EQ(m.arriving(16) + m.arriving(17), 31);
    EXPECT_EQ(m.arriving(2), 0);
}

TEST(ConnectionManager, LoadNeverGrowsPastCapacityAndDropsBadConnections)
{
    ConnectionManager m;
    std::vector<Connection> conns;
    for (int i = 0; i < 31; ++i)
        conns.push_back(conn(23, 0, 16, i % 12));
    auto words = externalWords(conns);
    words[5 * 8 + 5] = 0x000F; // one connection to input 15 of an EQ (12 inputs)
    Connection storage[ConnectionManager::kCapacity];
    for (int piece = 0; piece < 4; ++piece)
        m.load(words.data(), 31, storage, piece == 0, piece == 3);
    EXPECT_EQ(m.count(), ConnectionManager::kCapacity);
    EXPECT_EQ(m.inputCount(slotFirstInput(16) + 11), 6); // two per full piece
    EXPECT_EQ(m.inputCount(slotFirstInput(16) + 5), 6); // one of three dropped per piece
}

TEST(ConnectionManager, PieceZeroRestartsATable)
{
    ConnectionManager m;
    Connection storage[ConnectionManager::kCapacity];
    const auto w = externalWords({conn(23, 0, 2, 0), conn(23, 0, 3, 0)});
    m.load(w.data(), 2, storage, true, false);
    m.load(w.data(), 1, storage, true, true); // a new table begins: the unfinished one is dropped
    EXPECT_EQ(m.count(), 1);
}

TEST(ConnectionManager, RebuildOrdersModulesAndRemaps)
{
    ConnectionManager m;
    // Sources in order of appearance: 23 (LFO), 2 (osc 1), 6 (env 1), 0 (gate), 32 (transport gate), 1 (keyboard).
    const std::vector<Connection> conns = {
        conn(23, 0, 2, 1),  conn(2, 0, 4, 0), conn(6, 0, 4, 1), conn(0, 0, 6, 0),
        conn(32, 0, 23, 0), conn(1, 0, 2, 0), conn(4, 0, 8, 0),
    };
    m.assign(conns.data(), static_cast<int>(conns.size()));
    // Graph order: gate, keyboard, envelopes, amplifiers, other voice modules, part, global.
    const std::vector<int> expected = {0, 1, 6, 8, 2, 4, 23, 32};
    ASSERT_EQ(m.moduleCount(), static_cast<int>(expected.size()));
    for (int k = 0; k < m.moduleCount(); ++k) {
        EXPECT_EQ(m.moduleSlot(k), expected[k]) << k;
        EXPECT_EQ(m.slotModule(expected[k]), k);
    }
    EXPECT_TRUE(m.hasGate());
    EXPECT_TRUE(m.hasKeyboard());
    EXPECT_EQ(m.envelopeCount(), 1);
    EXPECT_EQ(m.amplifierCount(), 1);
    EXPECT_EQ(m.voiceModuleCount(), 6);
    EXPECT_EQ(m.partModuleCount(), 1);
    EXPECT_EQ(m.globalModuleCount(), 1);
    EXPECT_EQ(m.firstPartModule(), 6);
    EXPECT_EQ(m.firstGlobalModule(), 7);
    EXPECT_EQ(m.slotModule(3), -1);
    EXPECT_EQ(m.modulePool(m.slotModule(2)), 0); // oscillator pool
    EXPECT_EQ(m.modulePool(m.slotModule(4)), 4); // pool D

    // Removing the only connection from the keyboard moves everything after it down one.
    int index = -1;
    for (int i = 0; i < m.count(); ++i)
        if (m.at(i).sourceSlot() == 1)
            index = i;
    int remap[ConnectionManager::kMaxModules];
    ASSERT_TRUE(m.removeAt(index, remap));
    EXPECT_EQ(m.slotModule(1), -1);
    const int expectedRemap[] = {0, -1, 1, 2, 3, 4, 5, 6};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(remap[k], expectedRemap[k]) << k;
    for (int k = 8; k < ConnectionManager::kMaxModules; ++k)
        EXPECT_EQ(remap[k], -1);

    // An oscillator-2 source at the front comes first among the other voice
    // modules: gate, envelope, amplifier, 3, 2, 4, LFO, transport gate.
    ASSERT_EQ(m.insertAt(0, conn(3, 0, 2, 3), remap), 0);
    EXPECT_EQ(m.moduleSlot(3), 3);
    EXPECT_EQ(remap[3], 4); // oscillator 1 moved up
    EXPECT_EQ(remap[5], 6); // the LFO too
    EXPECT_EQ(remap[0], 0);
}

TEST(ConnectionManager, IndexOperationsCheckIndicesAndEndpoints)
{
    ConnectionManager m;
    EXPECT_EQ(m.insertAt(1, conn(23, 0, 2, 0)), -1); // beyond the end
    EXPECT_EQ(m.insertAt(0, conn(23, 0, 2, 0)), 0);
    Connection bad = conn(23, 0, 2, 0);
    bad.word = Connection::makeWord(0, 0, 23, 3, 0, 2, 0, 0); // the LFO has no port 3
    EXPECT_EQ(m.insertAt(0, bad), -1);
    EXPECT_FALSE(m.setAt(0, bad));
    EXPECT_FALSE(m.setAt(1, conn(23, 0, 2, 0)));
    Connection wrongGroup = conn(23, 1, 29, 1);
    wrongGroup.word &= ~3u; // claims a voice destination
    EXPECT_TRUE(m.setAt(0, wrongGroup));
    EXPECT_EQ(m.at(0).destGroup(), kGroupPart);
    EXPECT_EQ(m.inputCount(slotFirstInput(29) + 1), 1);
    EXPECT_EQ(m.inputCount(slotFirstInput(2)), 0);
    EXPECT_EQ(m.insert(23, 0, 0, 2, 6, 1, 0, 0), -1); // oscillators have inputs 0-5
    EXPECT_EQ(m.insert(45, 0, 0, 2, 0, 1, 0, 0), -1); // no such slot
}

TEST(ConnectionManager, AssignSortsKeepsEqualKeysInOrderAndCaps)
{
    std::vector<Connection> conns;
    for (int i = 0; i < 120; ++i)
        conns.push_back(conn(23, 0, 16 - i % 2, 0, 0, static_cast<int16_t>(i)));
    conns[2].word = Connection::makeWord(0, 0, 23, 0, 0, 16, 12, 0); // input 12 of 12: dropped
    ConnectionManager m;
    m.assign(conns.data(), static_cast<int>(conns.size()));
    ASSERT_EQ(m.count(), ConnectionManager::kCapacity);
    // The first 97 are read and one of them dropped: the odd ones (slot 15)
    // come first, each run in its original order.
    for (int i = 0; i < 48; ++i) {
        EXPECT_EQ(m.at(i).destSlot(), 15);
        EXPECT_EQ(m.at(i).amount, 2 * i + 1);
    }
    EXPECT_EQ(m.at(48).amount, 0);
    EXPECT_EQ(m.at(49).amount, 4);
    EXPECT_EQ(m.at(95).amount, 96);
}

TEST(ConnectionManager, ModuleOnlyADestinationIsNotInTheGraph)
{
    ConnectionManager m;
    const Connection c = conn(23, 0, 2, 1);
    m.assign(&c, 1);
    EXPECT_EQ(m.slotModule(2), -1);
    EXPECT_EQ(m.moduleCount(), 1);
}

TEST(ConnectionManager, InputsOfASlotAreItsRunOfTheTable)
{
    ConnectionManager m;
    const std::vector<Connection> conns
        = {conn(23, 0, 4, 3), conn(23, 1, 2, 0), conn(23, 2, 4, 1), conn(26, 0, 4, 1), conn(6, 0, 8, 0)};
    m.assign(conns.data(), static_cast<int>(conns.size()));
    Port ports[ConnectionManager::kCapacity];
    Port* sources[ConnectionManager::kCapacity];
    for (int i = 0; i < ConnectionManager::kCapacity; ++i)
        sources[i] = &ports[i];
    const ModuleInputs in = m.inputsOf(4, sources);
    ASSERT_NE(in.conns, nullptr);
    EXPECT_EQ(in.conns, m.connections() + m.firstConnection(4));
    EXPECT_EQ(in.sources, sources + m.firstConnection(4));
    const int counts[4] = {0, 2, 0, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(in.count(i), counts[i]) << i;
    EXPECT_EQ(in.conns[2].destInput(), 3);
    EXPECT_EQ(m.arriving(4), 3);
    EXPECT_EQ(m.leaving(23), 3);
    const ModuleInputs none = m.inputsOf(5, sources);
    EXPECT_EQ(none.conns, nullptr);
    EXPECT_EQ(none.counts, nullptr);
}

// What inputsOf hands a module (counts, arriving connections and each
// connection's gain, all kept with the table) stays true to the table after
// every kind of change: the gains equal connectionGain of the connections,
// the counts the connections per input.
TEST(ConnectionManager, InputsOfFollowsEveryTableChange)
{
    Port ports[ConnectionManager::kCapacity];
    Port* sources[ConnectionManager::kCapacity];
    for (int i = 0; i < ConnectionManager::kCapacity; ++i)
        sources[i] = &ports[i];
    auto check = [&](const ConnectionManager& m, const char* step) {
        for (int slot = 0; slot < kSlotCount; ++slot) {
            const ModuleInputs in = m.inputsOf(slot, sources);
            int expected = 0;
            for (int i = 0; i < m.count(); ++i)
                expected += m.at(i).destSlot() == slot && m.at(i).destInput() < slotInfo(slot).inputs ? 1 : 0;
            EXPECT_EQ(m.arriving(slot), expected) << step << ", slot " << slot;
            if (expected == 0) {
                EXPECT_EQ(in.conns, nullptr) << step << ", slot " << slot;
                continue;
            }
            ASSERT_NE(in.gains, nullptr) << step;
            int k = 0;
            for (int input = 0; input < slotInfo(slot).inputs; ++input) {
                EXPECT_EQ(in.count(input), m.inputCount(slotFirstInput(slot) + input)) << step;
                for (int j = 0; j < in.count(input); ++j, ++k) {
                    EXPECT_EQ(in.conns[k].destInput(), input) << step;
                    EXPECT_EQ(in.gains[k], connectionGain(in.conns[k])) << step << ", slot " << slot;
                    EXPECT_EQ(in.gain(k), connectionGain(in.conns[k])) << step;
                }
            }
        }
    };
    ConnectionManager m;
    check(m, "empty");
    // Curves 0, 1, 2, 15 and scales 0, 3, 11 (extra: curve in bits 0-3, scale above).
    m.insert(23, 0, 0, 2, 0, 0x2000, 0x31, 0);
    m.insert(6, 0, 0, 8, 1, 0x4000, 0x00, 0);
    m.insert(1, 0, 0, 2, 2, -0x1000, 0xB2, 0);
    m.insert(26, 0, 0, 29, 0, 0x1234, 0x0F, 0);
    check(m, "insert");
    ASSERT_TRUE(m.setAt(1, conn(5, 0, 2, 1, 0, 0x3000, 0x31)));
    check(m, "setAt");
    EXPECT_GE(m.replace(23, 0, 7, 0, 0, 2, 0, 0x0800, 0x02, 0), 0);
    check(m, "replace");
    EXPECT_GE(m.remove(6, 0, 0, 8, 1), 0);
    check(m, "remove");
    // Edits in place (a knob moving an amount, a curve or scale change).
    ASSERT_TRUE(m.setAmount(0, -0x2345));
    check(m, "setAmount");
    ASSERT_TRUE(m.setExtra(1, 0xB2));
    check(m, "setExtra");
    EXPECT_GE(m.update(26, 0, 0, 29, 0, 0x0777, 0x31, 0), 0);
    check(m, "update");
    const Connection table[]
        = {conn(23, 0, 2, 0, 0, 0x2000, 0x31), conn(6, 0, 8, 1, 0, 0x1000, 0x0F), conn(1, 0, 3, 2, 0, 0x4000, 0xB1)};
    m.assign(table, 3);
    check(m, "assign");
    ASSERT_TRUE(m.removeAt(1));
    check(m, "removeAt");
    EXPECT_GE(m.insertAt(0, conn(0, 0, 6, 0, 0, 0x0400, 0x35)), 0);
    check(m, "insertAt");
    m.clear();
    check(m, "clear");
}

} // namespace
} // namespace vk
