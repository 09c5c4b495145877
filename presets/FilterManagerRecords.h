#pragma once
// The two binary formats of a filter manager, read whole and checked before
// anything is applied: its record in the host state (the current preset's
// id, the live sound as a chunk container, the criteria) and its preset list
// in a project file. Every count is held against the bytes that remain,
// every string must end inside the record (and hold at most 64 KiB), every
// size against the file cap. MorvanePresetFilterManager applies what these
// read and hands them what they write.
//
//   state record: id\0 | sound (chunk container up to its end record) |
//                 int32 count | count x (int32 key | attribute\0 |
//                 int32 value count | values\0...)
//   preset list:  "PFM_start"\0 | int32 filter-manager id | int32 count |
//                 count x (id\0 | int32 size | preset file) | "PFM_end"\0
//
// Numbers are signed 32-bit little-endian, strings UTF-8.
#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace vk::presets {

class MorvanePreset;

// Criterion key -> an attribute and the values selected of it.
struct FilterCriterion {
    juce::String attribute;
    juce::StringArray values;
};

// One preset list of a project file, read whole and checked.
struct PresetListEntries {
    struct Entry {
        juce::String id;
        juce::MemoryBlock file; // empty: the preset had no file (skipped)
    };
    std::vector<Entry> entries;
};

// Bytes of a project list that the reader accepts in all.
inline constexpr size_t kMaxPresetListBytes = 64 * 1024 * 1024;

// Criteria a state record may carry: the editor's two filters (keys 0 and 1)
// are all that ever sets one. A record with more is refused.
inline constexpr int kMaxStateCriteria = 2;

// One filter manager's state record as read from outside: the preset id and
// the criteria (the sound container goes to the reader that parses it).
struct FilterStateRecord {
    juce::String id;
    std::vector<std::pair<int, FilterCriterion>> criteria;
};

// How a state record is parsed: `where` begins every error text, `idEnd`
// follows "the preset id does not end"; with `countRequired` a record that
// ends right after its sound is refused, else it has no criteria.
struct FilterStateRules {
    juce::String where;
    juce::String idEnd;
    bool countRequired = false;
};

// Reads the sound container of a state record up to and including its end
// record; a failure's text follows the rules' `where`.
using FilterStateSoundReader = std::function<juce::Result(juce::InputStream& in)>;
// Writes the live sound of a state record.
using FilterStateSoundWriter = std::function<juce::Result(juce::OutputStream& out)>;

// Reads and checks one state record without applying it. The filter
// managers' readState and the host state's check both read with it, so a
// check refuses what a read would refuse.
juce::Result parseFilterStateRecord(juce::InputStream& in, const FilterStateRules& rules,
                                    const FilterStateSoundReader& readSound, FilterStateRecord& record);
juce::Result writeFilterStateRecord(juce::OutputStream& out, const juce::String& id,
                                    const FilterStateSoundWriter& writeSound,
                                    const std::map<int, FilterCriterion>& criteria);

// Checks a preset list whole (markers, the list's filter-manager id against
// listId, counts against the bytes that remain, each entry a preset file of
// the type tag) and keeps its entries; reads at most kMaxPresetListBytes of
// files. On failure nothing is kept.
juce::Result parsePresetList(juce::InputStream& in, int listId, const juce::String& typeTag, PresetListEntries& list);
// The list of these presets (none null) under the filter-manager id.
juce::Result writePresetList(juce::OutputStream& out, int listId, const std::vector<const MorvanePreset*>& presets);

} // namespace vk::presets
