/*
 * Compile-time constants that identify the plug-in to a host and number its vendor-specific
 * queries, with a helper packing four characters into one integer.
 */
#pragma once
// What the plug-in tells a host about itself.
#include <cstdint>

namespace vk::plugin {

constexpr int32_t fourCharCode(char a, char b, char c, char d)
{
    // The uint8_t step keeps a negative char from sign-extending over the higher bytes; 'V' (0x56)
    // lands in bits 24-31.
    return static_cast<int32_t>(
        (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16)
        | (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(d)));
}

inline constexpr const char* kProductName = "Vektari-QX2";
inline constexpr const char* kVendorName = "Morvane";
inline constexpr int32_t kUniqueId = fourCharCode('V', 'k', 'Q', '2'); // 0x566B5132
inline constexpr int32_t kVersionCode = 0x20503; // 2.5.3
// Valid host indices are therefore 0 to 210.
inline constexpr int kHostParameterCount = 211;

// Vendor-specific query (dispatcher opcode 50).
inline constexpr int32_t kVendorQueryIndex = fourCharCode('M', 'o', 'r', 'X');
inline constexpr int32_t kVendorQueryIdentification = 0x4D565132; // answered to selector -1
inline constexpr int kVendorQueryVersionAnswer = 8; // answered to selector 0
inline constexpr int kVendorQueryLongNameSelector = 25;
inline constexpr int kVendorQueryNameBytes = 64;

// Hosts match saved sessions by this id, so changing a letter above stops the build here.
static_assert(kUniqueId == 0x566B5132);
static_assert(kVendorQueryIdentification != 0);

} // namespace vk::plugin
