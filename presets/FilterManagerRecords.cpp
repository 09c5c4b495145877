/*
 * Turns a filter manager's state record and preset list into bytes and back. Each parser fills a
 * local object and moves it to the caller's only after the last check, so a failure part way never
 * hands over half a record. The writers send their fields in the order the parsers take them, so a
 * change on one side needs the same change on the other. The sound goes through callbacks on the
 * same stream, which must leave it exactly where the criterion count begins.
 */
#include "presets/FilterManagerRecords.h"

#include "presets/ByteReader.h"
#include "presets/MorvanePreset.h"

namespace vk::presets {
namespace {

// The longest id, attribute, value or marker a record may hold.
constexpr size_t kMaxStringBytes = 64 * 1024;

// The byte count leaves out the terminator, so the zero goes out by itself, even after a refused
// write; "ab" becomes 61 62 00.
bool writeTerminated(juce::OutputStream& out, const juce::String& s)
{
    const bool ok = out.write(s.toRawUTF8(), s.getNumBytesAsUTF8());
    return out.writeByte(0) && ok;
}

} // namespace

juce::Result parseFilterStateRecord(juce::InputStream& in, const FilterStateRules& rules,
                                    const FilterStateSoundReader& readSound, FilterStateRecord& record)
{
    const juce::String& where = rules.where;
    ByteReader reader(in);
    FilterStateRecord found;
    if (!reader.readTerminated(found.id, kMaxStringBytes))
        return juce::Result::fail(where + "the preset id does not end" + rules.idEnd);
    if (const juce::Result r = readSound ? readSound(in) : juce::Result::fail("no sound reader"); r.failed())
        return juce::Result::fail(where + r.getErrorMessage());
    int32_t count = 0;
    // With countRequired false, a stream already at its end skips the read and leaves count at 0;
    // leftover bytes, however few, must still yield a count.
    if ((rules.countRequired || !reader.atEnd()) && !reader.readInt32(count))
        return juce::Result::fail(where + "cut inside the criterion count");
    if (count > kMaxStateCriteria)
        return juce::Result::fail(where + juce::String(count) + " criteria, more than "
                                  + juce::String(kMaxStateCriteria));
    // Each criterion takes at least its key, an empty attribute and its value
    // count: nine bytes.
    if (count > 0 && static_cast<juce::int64>(count) * 9 > reader.remaining())
        return juce::Result::fail(where + juce::String(count) + " criteria do not fit");
    for (int i = 0; i < count; ++i) {
        int32_t key = 0;
        int32_t values = 0;
        FilterCriterion c;
        if (!reader.readInt32(key) || !reader.readTerminated(c.attribute, kMaxStringBytes) || !reader.readInt32(values))
            return juce::Result::fail(where + "cut inside a criterion");
        // A value takes at least its zero byte, so there cannot be more values than bytes left;
        // this bounds the loop before it starts.
        if (values > 0 && values > reader.remaining())
            return juce::Result::fail(where + juce::String(values) + " values do not fit");
        for (int v = 0; v < values; ++v) {
            juce::String value;
            if (!reader.readTerminated(value, kMaxStringBytes))
                return juce::Result::fail(where + "cut inside a criterion value");
            c.values.add(value);
        }
        found.criteria.emplace_back(key, std::move(c));
    }
    // Reached only when the whole record has passed; on a failure the caller's record keeps what
    // it held before.
    record = std::move(found);
    return juce::Result::ok();
}

// Callers keep the map within kMaxStateCriteria, since nothing here checks it and the parser
// refuses more. A failed writeSound returns at once, with the id already in the stream.
juce::Result writeFilterStateRecord(juce::OutputStream& out, const juce::String& id,
                                    const FilterStateSoundWriter& writeSound,
                                    const std::map<int, FilterCriterion>& criteria)
{
    bool ok = writeTerminated(out, id);
    if (const juce::Result r = writeSound(out); r.failed())
        return r;
    // The write stands before "&& ok" so that it runs even after an earlier refusal, while ok
    // stays false once a write has failed.
    ok = out.writeInt(static_cast<int>(criteria.size())) && ok;
    for (const auto& [key, c] : criteria) {
        ok = out.writeInt(key) && ok;
        ok = writeTerminated(out, c.attribute) && ok;
        ok = out.writeInt(c.values.size()) && ok;
        for (const juce::String& v : c.values)
            ok = writeTerminated(out, v) && ok;
    }
    return ok ? juce::Result::ok() : juce::Result::fail("the stream refused the state record");
}

juce::Result parsePresetList(juce::InputStream& in, int listId, const juce::String& typeTag, PresetListEntries& list)
{
    // Unlike the state record, the caller's list is emptied up front, so a failure leaves it empty
    // rather than stale.
    list.entries.clear();
    PresetListEntries parsed;
    ByteReader reader(in);
    juce::String marker;
    if (!reader.readTerminated(marker, kMaxStringBytes) || marker != "PFM_start")
        return juce::Result::fail("preset list without its start marker");
    int32_t foundId = 0;
    int32_t count = 0;
    if (!reader.readInt32(foundId) || foundId != listId)
        return juce::Result::fail("preset list of filter manager " + juce::String(foundId) + ", not "
                                  + juce::String(listId));
    // The smallest entry is five bytes, an empty id's zero and the int32 size, so 10 entries need
    // at least 50 bytes.
    if (!reader.readInt32(count) || count < 0 || static_cast<juce::int64>(count) * 5 > reader.remaining())
        return juce::Result::fail("preset list: " + juce::String(count) + " entries do not fit");
    size_t total = 0;
    for (int i = 0; i < count; ++i) {
        PresetListEntries::Entry entry;
        int32_t size = 0;
        if (!reader.readTerminated(entry.id, kMaxStringBytes) || !reader.readInt32(size))
            return juce::Result::fail("preset list: cut inside entry " + juce::String(i));
        // The sign is tested first because a negative size would turn huge as size_t. All of this
        // comes before setSize, so no memory is taken for a size that cannot fit; 5 MiB after 60
        // MiB is refused by the total.
        if (size < 0 || static_cast<size_t>(size) > MorvanePreset::kMaxFileBytes || size > reader.remaining()
            || total + static_cast<size_t>(size) > kMaxPresetListBytes)
            return juce::Result::fail("preset list: entry " + juce::String(i) + " of " + juce::String(size)
                                      + " bytes does not fit");
        total += static_cast<size_t>(size);
        if (size > 0) {
            entry.file.setSize(static_cast<size_t>(size));
            if (!reader.readBytes(entry.file.getData(), static_cast<size_t>(size)))
                return juce::Result::fail("preset list: cut inside entry " + juce::String(i));
            if (const juce::Result r = MorvanePreset::checkFileData(entry.file, typeTag); r.failed())
                return juce::Result::fail("preset list: entry " + juce::String(i) + ": " + r.getErrorMessage());
        }
        parsed.entries.push_back(std::move(entry));
    }
    if (!reader.readTerminated(marker, kMaxStringBytes) || marker != "PFM_end")
        return juce::Result::fail("preset list without its end marker");
    list = std::move(parsed);
    return juce::Result::ok();
}

// Each preset's writeToStream has to produce a whole entry, id, size and file, as nothing is added
// here. If one fails, the list stays without its end marker, which the parser refuses.
juce::Result writePresetList(juce::OutputStream& out, int listId, const std::vector<const MorvanePreset*>& presets)
{
    bool ok = writeTerminated(out, "PFM_start");
    ok = out.writeInt(listId) && ok;
    ok = out.writeInt(static_cast<int>(presets.size())) && ok;
    for (const MorvanePreset* preset : presets)
        if (const juce::Result r = preset->writeToStream(out); r.failed())
            return r;
    ok = writeTerminated(out, "PFM_end") && ok;
    return ok ? juce::Result::ok() : juce::Result::fail("the stream refused the preset list");
}

} // namespace vk::presets
