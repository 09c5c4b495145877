/*
 * Keeps, for each registered attribute name, a set of yes/no properties and a list of offered
 * values, plus a map from column numbers to names. Registration fills the maps; the queries
 * afterwards read them and answer unregistered names with a fixed fallback instead of failing. The
 * value-list map also decides whether a name counts as registered.
 */
#include "presets/PresetAttributeSchema.h"

namespace vk::presets {

void PresetAttributeSchema::registerAttribute(const juce::String& name, int flags, int column)
{
    // Skipping a known name keeps the values already added to it, so a second registration can add
    // another column without emptying the list.
    if (!isRegistered(name)) {
        multiValued_[name] = (flags & kMultiValued) != 0;
        openValues_[name] = (flags & kOpenValues) != 0;
        filterCategory_[name] = (flags & kFilterCategory) != 0;
        stored_[name] = (flags & kStored) != 0;
        // Needed even though the list is empty: isRegistered looks for this entry, and
        // addAllowedValue ignores a name without one.
        allowedValues_[name] = {};
    }
    if (column >= 0)
        columns_[column] = name;
}

void PresetAttributeSchema::addAllowedValue(const juce::String& name, const juce::String& value)
{
    const auto it = allowedValues_.find(name);
    if (it != allowedValues_.end())
        it->second.add(value);
}

bool PresetAttributeSchema::flag(const std::map<juce::String, bool>& m, const juce::String& name, bool unregistered)
{
    const auto it = m.find(name);
    return it != m.end() ? it->second : unregistered;
}

bool PresetAttributeSchema::isMultiValued(const juce::String& name) const
{
    return flag(multiValued_, name, false);
}

bool PresetAttributeSchema::hasOpenValueList(const juce::String& name) const
{
    return flag(openValues_, name, false);
}

bool PresetAttributeSchema::isFilterCategory(const juce::String& name) const
{
    return flag(filterCategory_, name, false);
}

bool PresetAttributeSchema::isStoredInFile(const juce::String& name) const
{
    // The fallback is true here, unlike in the other queries, so an attribute the schema does not
    // know counts as stored.
    return flag(stored_, name, true);
}

void PresetAttributeSchema::getAllowedValues(const juce::String& name, juce::StringArray& values) const
{
    const auto it = allowedValues_.find(name);
    if (it != allowedValues_.end())
        values = it->second;
}

void PresetAttributeSchema::getAttributeNames(juce::StringArray& names) const
{
    for (const auto& [name, values] : allowedValues_)
        names.add(name);
}

juce::String PresetAttributeSchema::getAttributeForColumn(int column) const
{
    const auto it = columns_.find(column);
    return it != columns_.end() ? it->second : juce::String();
}

} // namespace vk::presets
