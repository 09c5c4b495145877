#pragma once
// The parameter-value records that presets carry beside the kernel words:
// 'cach' holds one layer's cached values, 'cmul' the patch-level (global)
// ones. A payload is a plain run of records, no count and no terminator:
//
//   int32 LE index | name as UTF-8 and a zero byte | float32 LE value
//
// 'cach': the slots of one layer in increasing order (0-91, 211-221, 249-609
// for the upper layer, their lower twins for the lower), 464 records, each
// with the upper-layer index and the short name without its layer letter, so
// a payload reads into either layer. 'cmul': the global slots 184-210,
// 233-248 and 971-1009 (82 records) with their index and full short name.
//
// Reading takes whole records only: a payload whose last record is cut is
// refused and changes nothing. A record value that is not finite is skipped;
// the others are clamped to [-1, 1] before they are cached or reach a
// mapper. A 'cach' record only reaches slots of the layer being read, a
// 'cmul' record only global slots.
#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace vk::plugin {

class ParameterMapping;

struct ParameterRecord {
    int32_t index = 0;
    juce::String name;
    float value = 0.0f;
};

// The version from which program payloads hold the velocity and aftertouch
// routing and curve slots (590-609 of a layer); older ones get defaults.
inline constexpr int kParameterRecordsVersion = 2;
// Largest payload a stream read accepts (ours are about 8 KB).
inline constexpr size_t kMaxParameterRecordBytes = 1024 * 1024;

// Splits a payload into records; fails (records left empty) when the last
// record is cut.
juce::Result parseParameterRecords(const void* data, size_t size, std::vector<ParameterRecord>& records);

// Appends one record (writers and tests).
bool writeParameterRecord(juce::OutputStream& out, int32_t index, const juce::String& name, float value);

// 'cach' of layer 0 (upper) or 1 (lower): false when the stream refused a
// write or the layer is neither.
bool writeProgramValues(ParameterMapping& table, int layer, juce::OutputStream& out);
// 'cmul': false when the stream refused a write.
bool writeMultiValues(ParameterMapping& table, juce::OutputStream& out);

// Puts parsed 'cach' records into layer 0 or 1: a record whose name occurs
// in the short name of its slot (or, for a name starting "Ef", any effect
// slot record by its index) is cached and the listener told; nothing reaches
// the kernel. Below version 2 the layer's velocity and aftertouch routing
// and curve slots then take their defaults.
void applyProgramValues(ParameterMapping& table, int layer, const std::vector<ParameterRecord>& records, int version);
// Puts parsed 'cmul' records into the global slots, matched by exact name
// (by index first, else the first global slot of that name). The patch
// values (volume, balance, tune, holds, bend and LFO routing, portamento,
// play and key modes, priority, unison, polyphony) go through their mappers
// to the kernel; the rest are only cached. No listener is told.
void applyMultiValues(ParameterMapping& table, const std::vector<ParameterRecord>& records);

// Stream forms: read the whole payload (at most kMaxParameterRecordBytes),
// parse it and apply it; a cut or oversized payload changes nothing and
// returns its error.
juce::Result readProgramValues(ParameterMapping& table, int layer, juce::InputStream& in, int version);
juce::Result readMultiValues(ParameterMapping& table, juce::InputStream& in);

// Whether slot `index` is one that a 'cmul' read applies through its mapper.
bool isAppliedMultiSlot(int index);

} // namespace vk::plugin
