// Live add, remove and replace of connections (opcodes 15-17) on a part with
// sounding voices: module lists and reader counts must match a graph built
// from the resulting table.
#include "tests/support/PartFixture.h"
#include "engine/graph/LiveEdits.h"
#include "engine/kernel/Opcodes.h"

#include <map>
#include <set>
#include <vector>

namespace vk::test {
namespace {

// One edit command and the value executeCommands should return for it. A removal ignores c, and
// send does not look at result.
struct Edit {
    int opcode;
    int index;
    Connection c;
    int result;
};

// Edits go through the kernel's command path, and the expect helpers then work out from the part's
// table what the modules, ports and cached inputs should be. They compare live state with that, so
// they hold for whatever table the edits have left.
class LiveEdits : public PartFixture {
protected:
    // The first word has the part number, counted from 1, in its high byte and the opcode in its
    // low byte; the second has the index in its high byte. Part 0 and index 3 give 0x01 above the
    // opcode, then 0x0300.
    int send(const Edit& e, int partIndex = 0)
    {
        std::vector<uint16_t> w
            = {static_cast<uint16_t>((partIndex + 1) << 8 | e.opcode), static_cast<uint16_t>(e.index << 8)};
        // A removal is only the two words; add and replace append the connection in its external
        // form.
        if (e.opcode != kOpRemoveConnection) {
            uint16_t ext[kExternalConnectionWords];
            writeExternalConnection(e.c, ext);
            w.insert(w.end(), ext, ext + kExternalConnectionWords);
        }
        return kernel.executeCommands(w.data(), static_cast<int>(w.size()));
    }

    // Every module object the kernel holds: part modules, voice modules and
    // the global modules (with what the wrappers host).
    std::set<ModuleRecord*> heldModules()
    {
        // A set, because a voice's list also points at modules shared with its part or the global
        // graph, and each object's ports must be checked once.
        std::set<ModuleRecord*> mods;
        for (int i = 0; i < kPartCount; ++i)
            for (int k = 0; k < kMaxGraphModules; ++k)
                if (ModuleRecord* m = part(i).modules()[k])
                    mods.insert(m);
        for (int v = 0; v < kVoiceCount; ++v)
            for (ModuleRecord* m : kernel.voice(v).modules)
                if (m != nullptr)
                    mods.insert(m);
        // This list ends at a null entry, while the part and voice lists above may have null
        // entries in between.
        for (ModuleRecord* const* g = kernel.globalModuleList(); *g != nullptr; ++g)
            mods.insert(*g);
        return mods;
    }

    // The readers every port should have: one per connection of a built part
    // feeding a part module, one per connection feeding a voice module in
    // each voice of the part, and the global graph's own.
    void expectExactReferences()
    {
        // Keyed by port address. A port that never gets an entry here is expected to have no
        // readers at all.
        std::map<const Port*, unsigned> expected;
        for (int i = 0; i < kPartCount; ++i) {
            Program& p = part(i);
            // Without a built graph the table is only data and accounts for no readers.
            if (!p.graphBuilt())
                continue;
            const ConnectionManager& g = p.connections();
            // Goes from the connection's source slot to its module index, then to the port of that
            // module in the given list. The same connection can thus give a different port for
            // each voice. Null means the slot is not in the graph, the module is absent or it has
            // no such port.
            auto sourceOf = [&](ModuleRecord* const* mods, int c) -> const Port* {
                const int k = g.slotModule(g.at(c).sourceSlot());
                return k >= 0 && mods[k] != nullptr ? modulePort(mods[k], g.at(c).sourcePort()) : nullptr;
            };
            // The table is ordered by the level of the destination: connections below
            // voiceConnections() feed voice modules, and those from there up to
            // voicePartConnections() feed the part's own.
            for (int c = g.voiceConnections(); c < g.voicePartConnections(); ++c) {
                const Port* port = sourceOf(p.modules(), c);
                // A fatal assertion in a helper ends only the helper; the calling test goes on.
                ASSERT_NE(port, nullptr) << "part connection " << c;
                EXPECT_EQ(p.sourceTable()[c], port) << "part connection " << c;
                ++expected[port];
            }
            for (int v = 0; v < kVoiceCount; ++v) {
                Voice& voice = kernel.voice(v);
                if (voice.state() == kVoiceFree || voice.part != &p)
                    continue;
                EXPECT_EQ(voice.ownModules, g.voiceModuleCount());
                for (int k = 0; k < g.moduleCount(); ++k) {
                    ASSERT_NE(voice.modules[k], nullptr) << "voice " << v << " module " << k;
                    // The first voiceModuleCount() entries belong to the voice and must use the
                    // part's block for their slot. For the later, shared entries the block is
                    // compared with itself, so only their presence is checked.
                    EXPECT_EQ(voice.modules[k]->block,
                              k < g.voiceModuleCount() ? p.block(g.moduleSlot(k)) : voice.modules[k]->block);
                }
                // Runs again for each voice, so a shared source port gains one expected reader per
                // voice, whereas a port of the voice's own module gains it only from that voice.
                for (int c = 0; c < g.voiceConnections(); ++c) {
                    const Port* port = sourceOf(voice.modules, c);
                    ASSERT_NE(port, nullptr) << "voice " << v << " connection " << c;
                    EXPECT_EQ(voice.sources[c], port);
                    ++expected[port];
                }
            }
        }
        GlobalGraph& gg = kernel.globalGraph();
        for (int c = 0; c < gg.table().count(); ++c)
            ++expected[gg.sources()[c]];
        // Ports 6 and 7 of the output stage have one reader each beyond those the global table
        // gives.
        auto* os = static_cast<OutputStage*>(gg.moduleOf(kOutputStageSlot));
        ++expected[&os->ports[6]];
        ++expected[&os->ports[7]];

        int buffersHeld = 0;
        std::set<ModuleRecord*> mods = heldModules();
        // Hosted modules are added through their wrappers because it is their ports that hold the
        // readers and buffers; the wrappers themselves are skipped below.
        for (int w = 0; w < 3; ++w)
            if (ModuleRecord* hosted = static_cast<EffectWrapper*>(gg.moduleOf(kFirstWrapperSlot + w))->wrapped)
                mods.insert(hosted);
        for (ModuleRecord* m : mods) {
            if (moduleword::type(m->word) == kTypeEffectWrapper)
                continue; // its ports are the hosted module's
            // Sixteen is only the upper bound of the search; modulePort returns null for ports a
            // module lacks.
            for (int port = 0; port < 16; ++port) {
                const Port* pt = modulePort(m, port);
                if (pt == nullptr)
                    continue;
                const auto it = expected.find(pt);
                EXPECT_EQ(pt->readers, it == expected.end() ? 0u : it->second)
                    << "slot " << (m->block != nullptr ? m->block->slot : -1) << " port " << port;
                if (pt->isAudio() && pt->hasBuffer())
                    ++buffersHeld;
            }
        }
        // A buffer taken from the pool but held by none of the visited ports makes the right side
        // larger, so a leak shows up here.
        EXPECT_EQ(buffersHeld, AudioBufferPool::kBufferCount - kernel.bufferPool().freeCount())
            << "every buffer in use belongs to a port that is read";
    }

    // After a render, what each sounding voice of the part ran its modules
    // with is what the table gives now: the cached inputs and routing followed
    // the edit.
    void expectCurrentRoutes(int partIndex = 0)
    {
        // Needs a render after the last edit, since that is what brings the cached inputs up to
        // date; straight after an edit they may still describe the old table.
        Program& p = part(partIndex);
        const ConnectionManager& g = p.connections();
        for (int v = 0; v < kVoiceCount; ++v) {
            const Voice& voice = kernel.voice(v);
            if (voice.state() == kVoiceFree || voice.part != &p)
                continue;
            for (int k = 0; k < voice.ownModules; ++k) {
                const int slot = voice.modules[k]->block->slot;
                // Worked out afresh from the table and the voice's sources, to be compared with
                // what the voice kept from its last run.
                const ModuleInputs now = g.inputsOf(slot, voice.sources);
                const ModuleInputs& ran = voice.inputs[k];
                EXPECT_EQ(ran.conns, now.conns) << "voice " << v << " slot " << slot;
                EXPECT_EQ(ran.sources, now.sources) << "voice " << v << " slot " << slot;
                EXPECT_EQ(ran.counts, now.counts) << "voice " << v << " slot " << slot;
                // A plan is optional, but if there is one it must be this voice's entry for this
                // very module, not one left from another index.
                EXPECT_TRUE(ran.plan == nullptr || ran.plan == &voice.routes[k]) << "voice " << v << " slot " << slot;
                for (int i = 0; i < slotInfo(slot).inputs; ++i) {
                    EXPECT_EQ(ran.first(i), now.first(i)) << "voice " << v << " slot " << slot << " input " << i;
                    EXPECT_EQ(inputHasAudio(ran, i), inputHasAudio(now, i)) << "voice " << v << " slot " << slot;
                }
            }
        }
        // The part's own modules likewise.
        for (int k = g.firstPartModule(); k < g.firstGlobalModule(); ++k) {
            // Part modules lie between the voice modules and the global ones in the list; entries
            // may be empty.
            const ModuleRecord* m = p.modules()[k];
            if (m == nullptr || m->block == nullptr)
                continue;
            const int slot = m->block->slot;
            const ModuleInputs& ran = p.moduleInputs(k);
            const ModuleInputs now = g.inputsOf(slot, p.sourceTable());
            EXPECT_EQ(ran.conns, now.conns) << "part slot " << slot;
            EXPECT_EQ(ran.sources, now.sources) << "part slot " << slot;
            EXPECT_EQ(ran.counts, now.counts) << "part slot " << slot;
            // No counts means there are no inputs to route, so the sums below would have nothing
            // to compare.
            if (now.counts == nullptr)
                continue;
            float ranSums[RoutePlan::kMaxInputs], nowSums[RoutePlan::kMaxInputs];
            // Keeps the loops inside the two sum arrays, which hold kMaxInputs entries.
            const int inputs = std::min(slotInfo(slot).inputs, RoutePlan::kMaxInputs);
            // Routes the same inputs twice, once with the cached plan and once without. Results
            // and sums must be exactly equal, so a plan that outlived its table is caught even if
            // the pointers agree.
            EXPECT_EQ(routeInputs(ran, inputs, ranSums), routeInputsUnplanned(now, inputs, nowSums));
            for (int i = 0; i < inputs; ++i) {
                EXPECT_EQ(ran.first(i), now.first(i)) << "part slot " << slot << " input " << i;
                EXPECT_EQ(inputHasAudio(ran, i), inputHasAudio(now, i)) << "part slot " << slot << " input " << i;
                EXPECT_EQ(ranSums[i], nowSums[i]) << "part slot " << slot << " input " << i;
            }
        }
    }

    // Ends all notes before stopping the parts, so that resources() can be compared with a
    // baseline taken before the part was made playable.
    void stopEverything()
    {
        for (int i = 0; i < kPartCount; ++i)
            part(i).allNotesOff();
        kernel.stopParts(0);
    }
};

TEST_F(LiveEdits, EditSequenceKeepsModulesAndReferenceCountsExact)
{
    // Taken before the part has a graph, so the comparison at the end covers the part's modules as
    // well as those of the voices.
    const Resources baseline = resources();
    playable(kAssignPoly, 1, 8);
    for (int n : {60, 64, 67})
        noteOn(n);
    render();
    expectExactReferences();

    // Each edit works on the table left by the one before, so the order and the indices belong
    // together. From 4 connections the count runs 5, 6, 5, 5, 4, 5, 5, 6, 6, 7.
    const Edit edits[] = {
        {kOpAddConnection, 3, connection(21, 0, 9, 3), 0}, // a new part module (part gate 2)
        {kOpAddConnection, 0, connection(9, 0, 4, 0), 0}, // the mixer read twice per voice
        {kOpRemoveConnection, 0, {}, 0}, // mixer into oscillator 1 goes
        {kOpReplaceConnection, 4, connection(22, 0, 9, 3), 0}, // part gate 2 out, part gate 3 in
        {kOpRemoveConnection, 2, {}, 0}, // the keyboard leaves every voice
        {kOpAddConnection, 2, connection(1, 0, 9, 1), 0}, // and comes back
        {kOpReplaceConnection, 2, connection(1, 0, 4, 1), 0}, // another destination: moves
        {kOpAddConnection, 0, connection(0, 0, 4, 0), 0},
        {kOpRemoveConnection, 95, {}, -1}, // no such connection
        {kOpAddConnection, 40, connection(20, 0, 9, 4), 0}, // index past the end: sorted place
    };
    for (size_t e = 0; e < std::size(edits); ++e) {
        SCOPED_TRACE(e);
        const ConnectionManager& g = part(0).connections();
        // Read before the edit because g refers to the live table, which send changes.
        const int before = g.count();
        EXPECT_EQ(send(edits[e]), edits[e].result);
        if (edits[e].result == 0) {
            EXPECT_EQ(g.count(), before
                                     + (edits[e].opcode == kOpAddConnection      ? 1
                                        : edits[e].opcode == kOpRemoveConnection ? -1
                                                                                 : 0));
        }
        // Equal neighbours are allowed: the table may hold two connections with the same key.
        for (int i = 1; i < g.count(); ++i)
            EXPECT_LE(g.at(i - 1).key(), g.at(i).key()) << "the table stays sorted";
        EXPECT_EQ(sounding(), (std::vector<int>{60, 64, 67}));
        // Checked on both sides of the render: the edit itself must leave the counts exact, not
        // rely on the next render to settle them. The routes are compared only after it.
        expectExactReferences();
        render();
        expectExactReferences();
        expectCurrentRoutes();
    }
    // The replace moved the only connection reading slot 21 to slot 22, so the first module must
    // be gone from the graph and the second still in it.
    EXPECT_EQ(part(0).connections().slotModule(21), -1);
    EXPECT_GE(part(0).connections().slotModule(22), 0);

    stopEverything();
    EXPECT_EQ(resources(), baseline);
}

TEST_F(LiveEdits, AReplaceWithTheSameEndpointsRewritesOnlyAmountAndCurve)
{
    playable(kAssignPoly, 1, 8);
    noteOn(60);
    noteOn(64);
    render();
    const ConnectionManager& g = part(0).connections();
    const uint32_t layout = g.layout();
    // Copying the live connection keeps its word, and with it both endpoints, the same; only
    // amount and extra differ.
    Connection c = g.at(1);
    c.amount = 0x1234;
    c.extra = 0x02; // curve 2
    ASSERT_EQ(send({kOpReplaceConnection, 1, c, 0}), 0);
    EXPECT_EQ(g.at(1).word, c.word);
    EXPECT_EQ(g.at(1).amount, 0x1234);
    EXPECT_EQ(g.at(1).extra, 0x02);
    const ModuleInputs in = g.inputsOf(c.destSlot(), kernel.voice(0).sources);
    // gain counts from the first connection of the destination slot, so table index 1 is turned
    // into an index within that slot.
    EXPECT_EQ(in.gain(1 - g.firstConnection(c.destSlot())), connectionGain(c));
    EXPECT_EQ(g.layout(), layout) << "no module, source or route depends on them";
    expectExactReferences();
    render();
    expectCurrentRoutes();
}

TEST_F(LiveEdits, PartLevelSourceFeedingVoicesIsCountedOncePerVoice)
{
    playable(kAssignPoly, 1, 8);
    noteOn(60);
    noteOn(62);
    ASSERT_EQ(send({kOpAddConnection, 0, connection(21, 0, 9, 3), 0}), 0);
    const ConnectionManager& g = part(0).connections();
    // Looked up after the edit, because slot 21 was not in the graph before it and its module was
    // taken by the edit.
    ModuleRecord* gate2 = part(0).modules()[g.slotModule(21)];
    ASSERT_NE(gate2, nullptr);
    EXPECT_EQ(modulePort(gate2, 0)->readers, 2u) << "one reader per voice, none for the part";
    expectExactReferences();

    // A voice started after the edit reads the same graph.
    noteOn(64);
    EXPECT_EQ(modulePort(gate2, 0)->readers, 3u);
    expectExactReferences();
}

TEST_F(LiveEdits, GlobalSourceReachesEveryVoice)
{
    const Resources baseline = resources();
    playable(kAssignPoly, 1, 8);
    noteOn(60);
    noteOn(62);
    ASSERT_EQ(send({kOpAddConnection, 4, connection(kTransportGateSlot, 0, 9, 4), 0}), 0);
    ModuleRecord* gate = kernel.globalGraph().moduleOf(kTransportGateSlot);
    // The new connection sorts last of five, so its source is entry 4 of each voice's sources; two
    // sounding voices make two readers.
    EXPECT_EQ(kernel.voice(0).sources[4], modulePort(gate, 0));
    EXPECT_EQ(modulePort(gate, 0)->readers, 2u);
    expectExactReferences();
    ASSERT_EQ(send({kOpRemoveConnection, 4, {}, 0}), 0);
    // Both voices must let go of the port, though the module itself is not released with them.
    EXPECT_EQ(modulePort(gate, 0)->readers, 0u);
    expectExactReferences();
    stopEverything();
    EXPECT_EQ(resources(), baseline);
    EXPECT_EQ(kernel.globalGraph().moduleOf(kTransportGateSlot), gate) << "global modules stay";
}

TEST_F(LiveEdits, PartModuleSourcesAndPasses)
{
    playable(kAssignPoly, 1, 8);
    noteOn(60);
    // A part gate entering the graph runs after the voices like every gate.
    ASSERT_EQ(send({kOpAddConnection, 0, connection(22, 0, 9, 4), 0}), 0);
    const ConnectionManager& g = part(0).connections();
    ModuleRecord* gate3 = part(0).modules()[g.slotModule(22)];
    ASSERT_NE(gate3, nullptr);
    EXPECT_EQ(gate3->block->pass, 1);
    // The blocks' connection counts must follow the edit too: one leaves slot 22, and slot 9 now
    // has four arriving.
    EXPECT_EQ(gate3->block->leaving, 1);
    EXPECT_EQ(part(0).block(9)->arriving, 4);
    expectExactReferences();
}

TEST_F(LiveEdits, EditsOfAPartWithoutGraphOnlyChangeTheTable)
{
    sendSettings(0, kAssignPoly, 1, 8);
    sendTable(0, smallVoiceGraph());
    // Taken once the settings and table are in, so that it measures the edits alone.
    const Resources before = resources();
    EXPECT_EQ(send({kOpAddConnection, 0, connection(21, 0, 9, 3), 0}), 0);
    EXPECT_EQ(part(0).connections().count(), 5);
    EXPECT_EQ(resources(), before);
    EXPECT_EQ(send({kOpRemoveConnection, 0, {}, 0}), 0);
    EXPECT_EQ(part(0).connections().count(), 4);
    // The graph is built only now, from the edited table, and must come out as exact as one edited
    // while sounding.
    kernel.startParts(1);
    noteOn(60);
    expectExactReferences();
}

TEST_F(LiveEdits, BadEditsChangeNothing)
{
    playable(kAssignPoly, 1, 8);
    noteOn(60);
    Connection toGlobal = connection(9, 0, 34, 0);
    const int count = part(0).connections().count();
    const Resources before = resources();
    // Calls the edit function directly, so the refusal tested is its own and not that of the
    // command path.
    EXPECT_EQ(liveAddConnection(part(0), 0, toGlobal), -1) << "a part table feeds no global module";
    EXPECT_EQ(send({kOpAddConnection, 0, connection(9, 5, 4, 0), 0}), -1) << "the mixer has one port";
    // The table has 4 connections, so index 4 is the first one out of range.
    EXPECT_EQ(send({kOpRemoveConnection, 4, {}, 0}), -1);
    EXPECT_EQ(send({kOpReplaceConnection, 7, connection(1, 0, 9, 1), 0}), -1);
    EXPECT_EQ(part(0).connections().count(), count);
    EXPECT_EQ(resources(), before);
    expectExactReferences();
}

TEST_F(LiveEdits, AVoiceModuleThatCannotBeTakenIsLeftOut)
{
    playable(kAssignPoly, 1, 8);
    noteOn(60);
    // The voice gives its keyboard module back here, so the add below has to take a new one.
    ASSERT_EQ(send({kOpRemoveConnection, 2, {}, 0}), 0); // the keyboard leaves
    std::vector<ModuleRecord*> taken;
    // Empties the pool the keyboard comes from, so the next take by a voice fails.
    while (ModuleRecord* m = kernel.modulePools().allocate(kTypeKeyboard))
        taken.push_back(m);
    // Here -1 does not mean that nothing happened, unlike a refused edit: the connection is in the
    // table, 3 + 1 = 4, but the voice has no module for it.
    EXPECT_EQ(send({kOpAddConnection, 2, connection(1, 0, 9, 1), 0}), -1);
    EXPECT_EQ(part(0).connections().count(), 4) << "the table changed anyway";
    EXPECT_EQ(kernel.voice(0).keyboard(), nullptr);
    // The pools belong to the kernel, so what the test took has to go back before the part runs
    // on.
    for (ModuleRecord* m : taken)
        kernel.modulePools().release(m);
    // Rendering and stopping must both cope with the empty entry in the voice's module list.
    render();
    stopEverything();
}

} // namespace
} // namespace vk::test
