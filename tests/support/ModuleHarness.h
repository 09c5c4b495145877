#pragma once
// Runs one module type on its own: a zeroed module object and block copy of
// the type's sizes, an engine context with a buffer pool, source ports fed by
// value, and the connection run that the module's process sees. No kernel,
// part or graph is involved.
//
//   ModuleHarness h(kTypeLfo);          // slot: the type's first slot
//   h.apply({...block words...});       // or h.applyWords({{8, 0x2000}})
//   h.init();
//   Port& gate = h.gateSource(1);
//   h.connect(0, gate);
//   h.process();
//   float v = h.output(0)->value;
#include "engine/core/AudioBufferPool.h"
#include "engine/core/Connection.h"
#include "engine/core/EngineContext.h"
#include "engine/core/Fixed.h"
#include "engine/core/Module.h"
#include "engine/modules/GlobalModules.h"
#include "engine/modules/ModuleTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vk::test {

// Collects the display-data records that modules post.
class RecordingMessenger final : public KernelMessenger {
public:
    struct Record {
        int part, group, type, instance, selector;
        std::vector<uint8_t> data;
        int block; // the harness block during which it was posted
    };

    void* postDisplayData(int part, int group, int type, int instance, int selector, int size) override
    {
        if (size < 0 || size > 4096)
            return nullptr;
        records.push_back(
            {part, group, type, instance, selector, std::vector<uint8_t>(static_cast<size_t>(size)), currentBlock});
        return records.back().data.data();
    }

    std::deque<Record> records; // deque: earlier records' data stay put
    int currentBlock = 0;
};

// The slot, among the fixed module slots, where a type first appears (-1 when
// no slot holds it).
inline int firstSlotOfType(int type)
{
    for (int s = 0; s < kSlotCount; ++s)
        if (slotInfo(s).type == type)
            return s;
    return -1;
}

// Where a type runs: its first slot, or for a patch effect that only an
// effect wrapper hosts, the first wrapper's slot.
inline int homeSlotOfType(int type)
{
    const int slot = firstSlotOfType(type);
    return slot < 0 && wrappedBlockWords(type) > 0 ? static_cast<int>(kSlotPatchEffect1) : slot;
}

class ModuleHarness {
public:
    // A connection's destination input is a 4-bit field.
    static constexpr int kMaxInputs = 16;

    explicit ModuleHarness(int type, int slot = -2, float sampleRate = 44100.0f)
        : type_(type),
          ops_(moduleTypeOps(type)),
          pool_(std::make_unique<AudioBufferPool>())
    {
        slot_ = slot == -2 ? homeSlotOfType(type) : slot;
        const size_t objBytes = std::max<size_t>(ops_.objectSize, sizeof(ModuleRecord));
        object_.assign((objBytes + sizeof(Storage) - 1) / sizeof(Storage), Storage{});
        const size_t blockBytes = std::max<size_t>(ops_.blockSize, sizeof(BlockHeader));
        block_.assign((blockBytes + sizeof(Storage) - 1) / sizeof(Storage), Storage{});

        BlockHeader& h = header();
        const SlotInfo& si = slotInfo(slot_);
        h.type = static_cast<uint8_t>(type);
        h.instance = static_cast<uint8_t>(si.instance);
        h.group = static_cast<uint8_t>(si.group < 0 ? 0 : si.group);
        h.slot = static_cast<uint8_t>(slot_ < 0 ? 0 : slot_);
        h.part = si.group == kGroupGlobal ? 0 : 1;

        ctx.bufferPool = pool_.get();
        ctx.listener = &messenger;
        ctx.slotDrift = slotDrift.data();
        ctx.voiceDrift = voiceDrift.data();
        setSampleRate(sampleRate);
    }

    ModuleHarness(const ModuleHarness&) = delete;
    ModuleHarness& operator=(const ModuleHarness&) = delete;

    // --- context ---------------------------------------------------------
    void setSampleRate(float sr) { ctx.setSampleRate(sr); }

    // --- the module's four operations and reset -----------------------------
    // The module's block words (header included) for an apply: the slot's
    // length (a wrapped effect's own length in a wrapper slot), header words
    // filled in, word 3 = 8, the rest 0.
    std::vector<int16_t> defaultWords() const
    {
        const SlotInfo& si = slotInfo(slot_);
        const bool wrapped = si.type == kTypeEffectWrapper && type_ != kTypeEffectWrapper;
        const int n = std::max(wrapped ? wrappedBlockWords(type_) : si.blockWords, 4);
        std::vector<int16_t> w(static_cast<size_t>(n), 0);
        w[0] = static_cast<int16_t>(0x200 | (si.group < 0 ? 0 : si.group));
        w[1] = static_cast<int16_t>(type_ << 8 | si.instance);
        w[2] = static_cast<int16_t>(n);
        w[3] = 8;
        return w;
    }

    // Apply-all with the given block words (header included).
    void apply(const std::vector<int16_t>& words)
    {
        cmd_.assign(words.size() + 2, 0);
        cmd_[0] = static_cast<uint16_t>(words.size()); // command word 2: the length
        for (size_t k = 0; k < words.size(); ++k)
            cmd_[k + 2] = static_cast<uint16_t>(words[k]);
        if (ops_.apply)
            ops_.apply(cmd_.data(), static_cast<int>(words.size()), &header(), &ctx);
    }
    // Apply-all of the default words with some words replaced.
    void applyWords(std::initializer_list<std::pair<int, int>> changes)
    {
        auto w = defaultWords();
        for (auto [k, v] : changes) {
            if (k < 0 || k >= static_cast<int>(w.size()))
                throw std::out_of_range("block word beyond the slot's length");
            w[static_cast<size_t>(k)] = static_cast<int16_t>(v);
        }
        apply(w);
    }

    struct SetResult {
        float display = 0.0f;
        int32_t unit = -1;
    };
    SetResult set(int wordIndex, int raw)
    {
        SetResult r;
        if (ops_.set)
            ops_.set(static_cast<int16_t>(raw), wordIndex, &r.display, &r.unit, &header(), &ctx);
        return r;
    }

    void init(int voice = 0) { initModule(module(), type_, &header(), voice, &ctx); }

    // Runs one block with the connections made so far.
    void process()
    {
        ModuleInputs in;
        buildInputs(in);
        runProcess(in);
    }
    // Runs one block without any input list.
    void processWithoutInputs() { runProcess(ModuleInputs{}); }
    void reset() { resetModule(module()); }

    // --- outputs -----------------------------------------------------------
    Port* output(int index) { return ops_.port ? ops_.port(module(), index) : nullptr; }
    // Takes one reader on an output port, as a connection reading it would
    // (an audio port then gets its buffer).
    Port* listen(int index)
    {
        Port* p = output(index);
        if (p != nullptr)
            pool_->acquire(*p);
        return p;
    }
    const float* samples(int index)
    {
        Port* p = output(index);
        return p != nullptr ? p->samples() : nullptr;
    }

    // --- inputs ------------------------------------------------------------
    Port& controlSource(float value)
    {
        Port& p = sources_.emplace_back();
        p.makeControl();
        p.value = value;
        return p;
    }
    Port& gateSource(int state)
    {
        Port& p = controlSource(0.0f);
        p.state = state;
        return p;
    }
    // An audio source port with a buffer of the harness's pool, holding
    // `fill` in every sample.
    Port& audioSource(float fill = 0.0f)
    {
        Port& p = sources_.emplace_back();
        p.makeAudio(pool_.get());
        pool_->acquire(p);
        setSamples(p, fill);
        return p;
    }
    static void setSamples(Port& p, float v)
    {
        if (float* s = p.samples())
            std::fill(s, s + kBlockFrames, v);
    }
    static void setSamples(Port& p, const float* v)
    {
        if (float* s = p.samples())
            std::copy(v, v + kBlockFrames, s);
    }

    // Connects a source port to one of the module's inputs. Connections of
    // one input keep the order in which they were made; the run is sorted by
    // input (then kind) like the kernel's table.
    int connect(int input, Port& source, int amount = 0x4000, int extra = 0, int kind = 0, int srcSlot = 0,
                int srcPort = 0)
    {
        if (input < 0 || input >= kMaxInputs)
            throw std::out_of_range("input");
        Connection c;
        const int group = std::max(0, slotInfo(slot_).group);
        c.word = Connection::makeWord(group, 0, srcSlot, srcPort, 0, std::max(0, slot_), input, kind);
        c.amount = static_cast<int16_t>(amount);
        c.extra = static_cast<uint16_t>(extra);
        links_.push_back({c, &source});
        return static_cast<int>(links_.size()) - 1;
    }
    // Changes a connection made earlier (by the index connect returned).
    Connection& connection(int index) { return links_.at(static_cast<size_t>(index)).conn; }
    void disconnectAll() { links_.clear(); }

    // --- state -------------------------------------------------------------
    ModuleRecord* module() { return reinterpret_cast<ModuleRecord*>(object_.data()); }
    template <class T> T& object() { return *reinterpret_cast<T*>(object_.data()); }
    BlockHeader& header() { return *reinterpret_cast<BlockHeader*>(block_.data()); }
    template <class T> T& block() { return *reinterpret_cast<T*>(block_.data()); }
    AudioBufferPool& pool() { return *pool_; }
    int type() const { return type_; }
    int slot() const { return slot_; }
    int blocksRun() const { return blocks_; }
    const ModuleTypeOps& ops() const { return ops_; }

    EngineContext ctx;
    RecordingMessenger messenger;
    std::array<float, kSlotCount> slotDrift{};
    std::array<float, 32> voiceDrift{};

private:
    struct alignas(16) Storage {
        unsigned char bytes[16];
    };
    struct Link {
        Connection conn;
        Port* source;
    };

    void buildInputs(ModuleInputs& in)
    {
        std::vector<Link> sorted = links_;
        std::stable_sort(sorted.begin(), sorted.end(), [](const Link& a, const Link& b) {
            if (a.conn.destInput() != b.conn.destInput())
                return a.conn.destInput() < b.conn.destInput();
            return a.conn.kind() < b.conn.kind();
        });
        conns_.clear();
        srcs_.clear();
        counts_.fill(0);
        for (const Link& l : sorted) {
            conns_.push_back(l.conn);
            srcs_.push_back(l.source);
            ++counts_[static_cast<size_t>(l.conn.destInput())];
        }
        header().arriving = static_cast<uint8_t>(conns_.size());
        in.conns = conns_.data();
        in.sources = srcs_.data();
        in.counts = counts_.data();
    }

    void runProcess(const ModuleInputs& in)
    {
        messenger.currentBlock = blocks_;
        if (ops_.process)
            ops_.process(module(), in);
        ++blocks_;
    }

    int type_;
    int slot_ = -1;
    const ModuleTypeOps& ops_;
    std::unique_ptr<AudioBufferPool> pool_;
    std::vector<Storage> object_;
    std::vector<Storage> block_;
    std::vector<uint16_t> cmd_;
    std::deque<Port> sources_;
    std::vector<Link> links_;
    std::vector<Connection> conns_;
    std::vector<Port*> srcs_;
    // Room for every input a slot numbers (up to 22), connected or not.
    std::array<uint8_t, 32> counts_{};
    int blocks_ = 0;
};

// One row of a set-one table: the word and raw value stored, and the display
// value (to a relative 1e-4) and unit code reported.
struct SetReport {
    int word, raw;
    float display;
    int unit;
};

// Checks each row on a fresh module of the type (its default slot).
inline void expectSetReports(int type, std::initializer_list<SetReport> rows)
{
    for (const SetReport& r : rows) {
        ModuleHarness h(type);
        const auto got = h.set(r.word, r.raw);
        const float tolerance = 1e-4f * std::max(1.0f, std::fabs(r.display));
        EXPECT_NEAR(got.display, r.display, tolerance) << "word " << r.word << " raw " << r.raw;
        EXPECT_EQ(got.unit, r.unit) << "word " << r.word << " raw " << r.raw;
    }
}

} // namespace vk::test
