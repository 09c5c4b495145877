/*
 * Answers one vendor query by truncating the float to a question number: fixed codes for -1 and 0,
 * a slot's name for the long-name selector, and 0 for anything else.
 */
#include "plugin/VendorQuery.h"

#include "plugin/PluginIdentity.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vk::plugin {

intptr_t answerVendorQuery(int32_t index, intptr_t value, void* ptr, float opt,
                           const std::function<std::string(int)>& longName)
{
    if (index != kVendorQueryIndex || !std::isfinite(opt))
        return 0;
    // Truncation toward zero: 0.9 asks question 0, 25.7 question 25.
    if (opt <= -2147483648.0f || opt >= 2147483648.0f)
        return 0;
    const int selector = static_cast<int>(opt);

    if (selector == -1)
        return kVendorQueryIdentification;
    if (selector == 0)
        return kVendorQueryVersionAnswer;
    if (selector == kVendorQueryLongNameSelector) {
        if (ptr == nullptr)
            return 0;
        // Only the low 32 bits count, so a slot of -1 that arrives zero-extended as 0xFFFFFFFF is
        // still -1.
        const int parameter = static_cast<int32_t>(static_cast<uint32_t>(value));
        const std::string name = longName ? longName(parameter) : std::string();
        auto* out = static_cast<char*>(ptr);
        // Clearing the whole field first supplies both padding and terminator: a 70-byte name
        // keeps 63 bytes.
        std::memset(out, 0, kVendorQueryNameBytes);
        std::memcpy(out, name.data(), std::min<size_t>(name.size(), kVendorQueryNameBytes - 1));
        return 1;
    }
    return 0;
}

} // namespace vk::plugin
