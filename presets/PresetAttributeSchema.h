#pragma once
// The attributes of one preset kind: which names exist, how each behaves,
// the values offered for it and which attribute a filter column of the
// preset browser shows by default.
//
// Flags, four bits given at registration:
//   1 multi-valued: each setAttribute adds one more value
//   2 open values: the offered values are the ones the library's presets use
//     (the manager's getUsedValues), not the registered list
//   4 filter category: offered by the filter menus and lists
//   8 stored: written into the preset file's header
// A name is registered when it has a value list (possibly empty). Names are
// compared exactly and listed in character-code order.
#include <juce_core/juce_core.h>

#include <map>

namespace vk::presets {

class PresetAttributeSchema {
public:
    enum Flags : int { kMultiValued = 1, kOpenValues = 2, kFilterCategory = 4, kStored = 8 };

    // Enters the flags and an empty value list; a column of 0 or more makes
    // it that column's attribute (replacing an earlier one). A name already
    // registered keeps its flags and values; only the column is stored.
    void registerAttribute(const juce::String& name, int flags, int column = -1);
    // Appends a registered value; nothing for an unregistered name.
    void addAllowedValue(const juce::String& name, const juce::String& value);

    bool isRegistered(const juce::String& name) const { return allowedValues_.count(name) != 0; }
    bool isMultiValued(const juce::String& name) const; // false when unregistered
    bool hasOpenValueList(const juce::String& name) const; // false when unregistered
    bool isFilterCategory(const juce::String& name) const; // false when unregistered
    bool isStoredInFile(const juce::String& name) const; // true when unregistered

    // Replaces values with the registered values in registration order;
    // leaves it untouched for an unregistered name.
    void getAllowedValues(const juce::String& name, juce::StringArray& values) const;
    // Appends every registered name in name order.
    void getAttributeNames(juce::StringArray& names) const;
    // The attribute of a filter column; empty when none.
    juce::String getAttributeForColumn(int column) const;

private:
    static bool flag(const std::map<juce::String, bool>& m, const juce::String& name, bool unregistered);

    std::map<juce::String, bool> multiValued_;
    std::map<juce::String, bool> openValues_;
    std::map<juce::String, bool> filterCategory_;
    std::map<juce::String, bool> stored_;
    std::map<juce::String, juce::StringArray> allowedValues_;
    std::map<int, juce::String> columns_;
};

} // namespace vk::presets
