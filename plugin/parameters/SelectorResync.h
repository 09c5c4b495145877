#pragma once
// Re-derives the state that mappers keep beside the program model after the
// model changed without them (a preset or chunk load, or a fresh table): the
// effect-slot types (249, 344, 610, 705), the patch-effect types (979, 994)
// the pulse-width modes (217, 228) and the filter envelope sources (15, 107,
// which the amounts 16, 108 follow) are read back from the model, and the
// oscillator 1 wave mappers (213, 224) take their Square memory from the
// table's cache, which the load restored. Cached values stay as they are.
//
// Call it once the table is built, and after every load before the cached
// values are republished.

namespace vk::plugin {

class ParameterMapping;

void resyncSelectors(ParameterMapping& table);

} // namespace vk::plugin
