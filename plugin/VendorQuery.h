#pragma once
// The plug-in's vendor-specific query (index 'MorX', the float argument
// choosing the question).
#include <cstdint>
#include <functional>
#include <string>

namespace vk::plugin {

// Answers one query. `longName` gives the UTF-8 long name of a parameter slot
// (empty outside the table). Selector 25 writes that name into `ptr` as a
// 64-byte zero-padded field whose last byte is always zero.
intptr_t answerVendorQuery(int32_t index, intptr_t value, void* ptr, float opt,
                           const std::function<std::string(int)>& longName);

} // namespace vk::plugin
