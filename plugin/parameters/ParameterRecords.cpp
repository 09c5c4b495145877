/*
 * Saves and restores slot values as a run of records, each an index, a zero-terminated name and
 * the four bytes of a float. Reading has two stages: the stream is taken into memory under a size
 * limit and parsed whole, and then the records are applied under the table's lock, so a payload
 * that fails to parse changes no slot. Program records carry upper-layer indices and shortened
 * names, which lets them be read into either layer, while multi records cover the slots that
 * belong to no layer. Program values are cached and reported to the listener; some multi values
 * also go through their mappers.
 */
#include "plugin/parameters/ParameterRecords.h"

#include "plugin/parameters/ParameterIds.h"
#include "plugin/parameters/ParameterMapping.h"

#include "presets/ByteReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace vk::plugin {
namespace {

using LockGuard = std::lock_guard<std::recursive_mutex>;

// The velocity and aftertouch routing and curve slots of the upper layer
// with what older program payloads get for them: routers to no destination,
// amounts at the centre, both curves straight from (0, 0) to (1, 1).
struct DefaultValue {
    // An upper-layer index; applyProgramValues adds kExtendedBlockStride to it for layer 1.
    int slot;
    float value;
};
constexpr DefaultValue kOldProgramDefaults[] = {
    {kParamVelocityDest1, 0.0f},         {kParamVelocityDest1 + 1, 0.0f},   {kParamVelocityDest1 + 2, 0.0f},
    {kParamVelocityAmount1, 0.5f},       {kParamVelocityAmount1 + 1, 0.5f}, {kParamVelocityAmount1 + 2, 0.5f},
    {kParamVelocityCurveY0, 0.0f},       {kParamVelocityCurveX1, 0.5f},     {kParamVelocityCurveY1, 0.5f},
    {kParamVelocityCurveY2, 1.0f},       {kParamAftertouchDest1, 0.0f},     {kParamAftertouchDest1 + 1, 0.0f},
    {kParamAftertouchDest1 + 2, 0.0f},   {kParamAftertouchAmount1, 0.5f},   {kParamAftertouchAmount1 + 1, 0.5f},
    {kParamAftertouchAmount1 + 2, 0.5f}, {kParamAftertouchCurveY0, 0.0f},   {kParamAftertouchCurveX1, 0.5f},
    {kParamAftertouchCurveY1, 0.5f},     {kParamAftertouchCurveY2, 1.0f},
};

bool isGlobalSlot(int index)
{
    // The range test comes first because record indices come from the stream and can hold any
    // 32-bit value.
    return isParameterSlot(index) && parameterLayer(index) == -1;
}

// A record value as it may be cached: not finite gives false (skipped),
// others are clamped to [-1, 1].
bool usableValue(float& v)
{
    // Tested before the clamp, which would hand a NaN through unchanged. Infinities are dropped
    // too rather than turned into 1 or -1.
    if (!std::isfinite(v))
        return false;
    v = std::clamp(v, -1.0f, 1.0f);
    return true;
}

juce::Result readPayload(juce::InputStream& in, juce::MemoryBlock& payload)
{
    payload.reset();
    juce::MemoryOutputStream out(payload, false);
    // Asks for one byte more than allowed: a payload of exactly the limit passes, and a longer one
    // shows itself without being read to its end.
    const juce::int64 copied = out.writeFromInputStream(in, kMaxParameterRecordBytes + 1);
    // Trims the block to the bytes written. The parser goes by the block's size and would take
    // spare room at the end for records.
    out.flush();
    if (copied > static_cast<juce::int64>(kMaxParameterRecordBytes))
        return juce::Result::fail("parameter records over " + juce::String(kMaxParameterRecordBytes) + " bytes");
    return juce::Result::ok();
}

// The whole payload of a stream, as records.
juce::Result readRecords(juce::InputStream& in, std::vector<ParameterRecord>& records)
{
    juce::MemoryBlock payload;
    if (juce::Result r = readPayload(in, payload); r.failed())
        return r;
    return parseParameterRecords(payload.getData(), payload.getSize(), records);
}

} // namespace

juce::Result parseParameterRecords(const void* data, size_t size, std::vector<ParameterRecord>& records)
{
    // Emptied at once and filled at the very end, so a failure leaves the caller an empty list,
    // not the records before the cut.
    records.clear();
    juce::MemoryInputStream in(data, size, false);
    presets::ByteReader reader(in);
    std::vector<ParameterRecord> parsed;
    // The payload may end only between two records. An empty one is valid and gives no records.
    while (!reader.atEnd()) {
        ParameterRecord r;
        if (!reader.readInt32(r.index))
            return juce::Result::fail("parameter record cut in its index");
        // UTF-8 when valid, else one character per byte: a damaged name
        // decodes deterministically and matches no slot.
        if (!reader.readTerminated(r.name))
            return juce::Result::fail("parameter record cut in its name");
        uint32_t bits = 0;
        if (!reader.readUInt32(bits))
            return juce::Result::fail("parameter record cut in its value");
        // Copies the bit pattern as it is, so NaN and out-of-range values get this far;
        // usableValue deals with them when the records are applied.
        std::memcpy(&r.value, &bits, 4);
        parsed.push_back(std::move(r));
    }
    records = std::move(parsed);
    return juce::Result::ok();
}

bool writeParameterRecord(juce::OutputStream& out, int32_t index, const juce::String& name, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    bool ok = out.writeInt(index);
    // The write stands before "&& ok" so that it still runs after an earlier failure, which the
    // result remembers. A three-letter ASCII name makes a record of 4 + 3 + 1 + 4 = 12 bytes.
    ok = out.write(name.toRawUTF8(), name.getNumBytesAsUTF8()) && ok;
    ok = out.writeByte(0) && ok;
    ok = out.writeInt(static_cast<int>(bits)) && ok;
    return ok;
}

bool writeProgramValues(ParameterMapping& table, int layer, juce::OutputStream& out)
{
    if (layer != 0 && layer != 1)
        return false;
    // Held over the whole loop so that all records come from one state of the table. The table
    // calls inside take the same lock again, which works because it is recursive.
    LockGuard guard(table.lock());
    bool ok = true;
    for (int i = 0; i < ParameterSlotCount; ++i) {
        if (parameterLayer(i) != layer)
            continue;
        // The first character is left out, so a slot named "XAbc" is written as "Abc";
        // applyProgramValues therefore looks for the record's name inside the slot's name.
        const juce::String shortName = table.getShortName(i);
        const juce::String name = shortName.length() > 1 ? shortName.substring(1) : juce::String();
        ok = writeParameterRecord(out, upperParameterIndex(i), name, table.cachedValue(i)) && ok;
    }
    return ok;
}

bool writeMultiValues(ParameterMapping& table, juce::OutputStream& out)
{
    LockGuard guard(table.lock());
    bool ok = true;
    // These records keep the slot's own index and its full short name, which applyMultiValues
    // compares for equality.
    for (int i = 0; i < ParameterSlotCount; ++i)
        if (parameterLayer(i) == -1)
            ok = writeParameterRecord(out, i, table.getShortName(i), table.cachedValue(i)) && ok;
    return ok;
}

void applyProgramValues(ParameterMapping& table, int layer, const std::vector<ParameterRecord>& records, int version)
{
    if (layer != 0 && layer != 1)
        return;
    LockGuard guard(table.lock());
    for (const ParameterRecord& r : records) {
        float v = r.value;
        if (!usableValue(v))
            continue;
        // The record's index is moved to the layer being read, whichever layer it was saved from.
        const int slot = layerParameterIndex(static_cast<unsigned>(r.index), layer);
        // Only the layer being read: a record never reaches the other layer
        // or the patch-level slots.
        if (!isParameterSlot(slot) || parameterLayer(slot) != layer)
            continue;
        const juce::String slotName = table.getShortName(slot);
        // Effect-slot records are taken by their index whatever their name
        // (the slot's name follows the chosen effect).
        if (!slotName.contains(r.name) && !r.name.startsWith("Ef"))
            continue;
        // notifyValueChanged caches only values of 0 or more, so without this store a negative
        // value would reach the listener while the cache kept the old one.
        if (v < 0.0f)
            table.storeCachedValue(slot, v);
        table.notifyValueChanged(slot, v);
    }
    // Runs after the records, so for an older payload these values replace whatever the records
    // gave the same slots.
    if (version < kParameterRecordsVersion)
        for (const DefaultValue& d : kOldProgramDefaults)
            table.notifyValueChanged(d.slot + kExtendedBlockStride * layer, d.value);
}

// Chooses the path in applyMultiValues: true sends the value through the slot's mapper into the
// program model, false leaves it in the cache alone. The default case takes a whole range of
// indices, both ends included, so a slot added between them is applied as well.
bool isAppliedMultiSlot(int index)
{
    switch (index) {
    case kParamVolume:
    case kParamBalance:
    case kParamMasterTune:
    case kParamDetune:
    case kParamUpperHold:
    case kParamLowerHold:
    case kParamPortamentoSwitch:
    case kParamPortamento:
    case kParamPlayMode:
    case kParamSplitKey:
    case kParamKeyAssign:
    case kParamArpMode:
    case kParamNotePriority:
    case kParamUnisonVoices:
    case kParamPolyphony:
        return true;
    default:
        // The bend and LFO routing, and the LFO trigger button.
        return index >= kParamVco1BendSwitch && index <= kParamLfoTriggerButton;
    }
}

void applyMultiValues(ParameterMapping& table, const std::vector<ParameterRecord>& records)
{
    LockGuard guard(table.lock());
    for (const ParameterRecord& r : records) {
        float v = r.value;
        if (!usableValue(v))
            continue;
        int slot = r.index;
        // The index counts only when the name there matches exactly. Otherwise the first
        // patch-level slot of that name is taken, so a record whose slot has moved still finds it,
        // and a name found nowhere is skipped.
        if (!isGlobalSlot(slot) || table.getShortName(slot) != r.name) {
            slot = -1;
            for (int i = 0; i < ParameterSlotCount && slot < 0; ++i)
                if (isGlobalSlot(i) && table.getShortName(i) == r.name)
                    slot = i;
        }
        if (slot < 0)
            continue;
        if (isAppliedMultiSlot(slot))
            table.setValue(slot, v); // the mapper, then the cache
        else
            table.storeCachedValue(slot, v);
    }
}

juce::Result readProgramValues(ParameterMapping& table, int layer, juce::InputStream& in, int version)
{
    // Checked before the stream is touched, so a wrong layer consumes no input.
    if (layer != 0 && layer != 1)
        return juce::Result::fail("no layer " + juce::String(layer));
    std::vector<ParameterRecord> records;
    if (juce::Result r = readRecords(in, records); r.failed())
        return r;
    applyProgramValues(table, layer, records, version);
    return juce::Result::ok();
}

juce::Result readMultiValues(ParameterMapping& table, juce::InputStream& in)
{
    std::vector<ParameterRecord> records;
    if (juce::Result r = readRecords(in, records); r.failed())
        return r;
    applyMultiValues(table, records);
    return juce::Result::ok();
}

} // namespace vk::plugin
