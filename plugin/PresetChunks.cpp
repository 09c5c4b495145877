#include "plugin/PresetChunks.h"

#include "presets/ChunkContainer.h"
#include "presets/MVPresetStreams.h"
#include "plugin/parameters/ParameterIds.h"
#include "plugin/parameters/ParameterMapping.h"
#include "plugin/parameters/ParameterRecords.h"
#include "plugin/parameters/SelectorResync.h"

#include "engine/program/KernelProgram.h"

#include <mutex>
#include <vector>

namespace vk::plugin {
namespace {

using presets::ChunkTagInfo;
using presets::ChunkTagMulti;
using presets::ChunkTagMultiParameters;
using presets::ChunkTagParameterCache;
using presets::ChunkTagProgram;
using presets::PresetChunk;
using LockGuard = std::lock_guard<std::recursive_mutex>;

constexpr int kRouterSlot = 33;

// One record ready to apply: its tag, its payload and, for a 'cach', the
// container's version at that point and the parsed values.
struct CheckedChunk {
    const PresetChunk* chunk = nullptr;
    int version = 0;
    std::vector<ParameterRecord> records;
};

juce::Result checkWords(SoftwareKernelProgram& program, int part, const PresetChunk& c, const char* what)
{
    juce::MemoryInputStream stream(c.payload, false);
    presets::MVPresetInputStream words(&stream);
    if (program.checkProgram(part, words) != 0)
        return juce::Result::fail(juce::String("damaged '") + what + "' record");
    return juce::Result::ok();
}

juce::Result checkValues(const PresetChunk& c, CheckedChunk& out, const char* what)
{
    if (juce::Result r = parseParameterRecords(c.payload.getData(), c.payload.getSize(), out.records); r.failed())
        return juce::Result::fail(juce::String("damaged '") + what + "' record: " + r.getErrorMessage());
    return juce::Result::ok();
}

// Reads the container whole and checks every record that the reader uses;
// `part` 1 or 2 for a program, 0 for a patch. Unknown tags are skipped.
juce::Result readAndCheck(PresetChunkTarget& target, int part, juce::InputStream& in, std::vector<PresetChunk>& chunks,
                          std::vector<CheckedChunk>& checked)
{
    if (juce::Result r = presets::readChunkContainer(in, chunks, {}, target.diagnostic); r.failed())
        return r;
    const int32_t wordsTag = part == 0 ? ChunkTagMulti : ChunkTagProgram;
    const int32_t valuesTag = part == 0 ? ChunkTagMultiParameters : ChunkTagParameterCache;
    int version = 0;
    for (const PresetChunk& c : chunks) {
        CheckedChunk k;
        k.chunk = &c;
        if (c.tag == ChunkTagInfo) {
            // Only an 'info' before the values sets their version.
            if (const int32_t v = presets::chunkInfoVersion(c.payload); v >= 0)
                version = v;
            continue;
        }
        if (c.tag == wordsTag) {
            if (juce::Result r = checkWords(target.program, part, c, part == 0 ? "mult" : "prog"); r.failed())
                return r;
        } else if (c.tag == valuesTag) {
            if (juce::Result r = checkValues(c, k, part == 0 ? "cmul" : "cach"); r.failed())
                return r;
            k.version = version;
        } else {
            continue;
        }
        checked.push_back(std::move(k));
    }
    return juce::Result::ok();
}

// The words, then (before the part plays them) every word a mapper writes
// held within what the table's values reach through it: a damaged word
// plays and saves as the nearer end of its control's range, as a host's
// value would.
void applyWords(PresetChunkTarget& target, int part, const PresetChunk& c)
{
    juce::MemoryInputStream stream(c.payload, false);
    presets::MVPresetInputStream words(&stream);
    ParameterMapping* table = target.table;
    target.program.readProgram(part, words, [table, part] {
        if (table != nullptr)
            table->holdWithinReach(part);
    });
}

// Split key, then play mode, through their mappers; then the selectors'
// state from the model.
void finishWithTable(ParameterMapping* table)
{
    if (table == nullptr)
        return;
    table->applyCachedValue(kParamSplitKey);
    table->applyCachedValue(kParamPlayMode);
    resyncSelectors(*table);
}

juce::Result writeContainer(PresetChunkTarget& target, int part, juce::OutputStream& out)
{
    LockGuard guard(target.program.modelLock());
    // A slot's cached value can lag behind the model (the start-up patch
    // "Default" has no file, so the table keeps the zeros it was built with
    // while the model plays the default patch): a sound saved from those
    // zeros would load silent. Each slot caches its mapper's read-back first.
    if (target.table != nullptr)
        for (int index = 0; index < ParameterSlotCount; ++index)
            target.table->getValue(index);
    presets::ChunksWriter w(out);
    bool ok = w.writeInfo();
    {
        presets::MVPresetOutputStream words(&w.buffer());
        const int rc = part == 0 ? target.program.writeGlobalBlocks(words) : target.program.writeProgram(part, words);
        ok = rc == 0 && ok;
    }
    ok = w.writeChunk(part == 0 ? ChunkTagMulti : ChunkTagProgram) && ok;
    if (target.table != nullptr)
        ok = (part == 0 ? writeMultiValues(*target.table, w.buffer())
                        : writeProgramValues(*target.table, part - 1, w.buffer()))
             && ok;
    ok = w.writeChunk(part == 0 ? ChunkTagMultiParameters : ChunkTagParameterCache) && ok;
    ok = w.writeEnd() && ok;
    return ok ? juce::Result::ok() : juce::Result::fail("the stream refused the sound");
}

} // namespace

juce::Result writeProgramContainer(PresetChunkTarget& target, int part, juce::OutputStream& out)
{
    if (part != 1 && part != 2)
        return juce::Result::fail("no layer for part " + juce::String(part));
    return writeContainer(target, part, out);
}

juce::Result writeMultiContainer(PresetChunkTarget& target, juce::OutputStream& out)
{
    return writeContainer(target, 0, out);
}

juce::Result readProgramContainer(PresetChunkTarget& target, int part, juce::InputStream& in)
{
    if (part != 1 && part != 2)
        return juce::Result::fail("no layer for part " + juce::String(part));
    std::vector<PresetChunk> chunks;
    std::vector<CheckedChunk> checked;
    const juce::Result result = readAndCheck(target, part, in, chunks, checked);
    LockGuard guard(target.program.modelLock());
    if (result.wasOk()) {
        for (const CheckedChunk& k : checked) {
            if (k.chunk->tag == ChunkTagProgram)
                applyWords(target, part, *k.chunk);
            else if (target.table != nullptr)
                applyProgramValues(*target.table, part - 1, k.records, k.version);
        }
    }
    target.program.postModuleBlock(0, kRouterSlot);
    finishWithTable(target.table);
    return result;
}

juce::Result readMultiContainer(PresetChunkTarget& target, juce::InputStream& in)
{
    std::vector<PresetChunk> chunks;
    std::vector<CheckedChunk> checked;
    const juce::Result result = readAndCheck(target, 0, in, chunks, checked);
    LockGuard guard(target.program.modelLock());
    if (result.wasOk()) {
        for (const CheckedChunk& k : checked) {
            if (k.chunk->tag == ChunkTagMulti)
                applyWords(target, 0, *k.chunk);
            else if (target.table != nullptr)
                applyMultiValues(*target.table, k.records);
        }
    }
    finishWithTable(target.table);
    return result;
}

juce::Result checkContainer(PresetChunkTarget& target, int part, juce::InputStream& in)
{
    if (part < 0 || part > 2)
        return juce::Result::fail("no container for part " + juce::String(part));
    std::vector<PresetChunk> chunks;
    std::vector<CheckedChunk> checked;
    return readAndCheck(target, part, in, chunks, checked);
}

} // namespace vk::plugin
