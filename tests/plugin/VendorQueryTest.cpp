/*
 * Checks answerVendorQuery through ask, which supplies nameOf as the source of names and
 * kVendorQueryIndex as the default index. The float selects the kind of answer, the integer
 * selects the parameter slot, and the pointer receives the text. Buffers are filled with 0x55
 * beforehand, so bytes the query leaves alone differ from the zeros it writes.
 */
#include "plugin/VendorQuery.h"
#include "plugin/PluginIdentity.h"
#include "plugin/parameters/ParameterIndex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace vk::plugin;

namespace {

std::string nameOf(int index)
{
    if (index == 3)
        return std::string(70, 'x'); // longer than the field
    if (index == 4)
        return "Osc 1 \xC3\xA9"; // UTF-8 bytes pass through
    return index >= 0 && index < ParameterSlotCount ? "Param " + std::to_string(index) : std::string();
}

intptr_t ask(intptr_t value, void* ptr, float opt, int32_t index = kVendorQueryIndex)
{
    return answerVendorQuery(index, value, ptr, opt, nameOf);
}

} // namespace

TEST(VendorQuery, LongNameIsCutTo63BytesAndTerminated)
{
    char buffer[80];
    std::memset(buffer, 0x55, sizeof buffer);
    EXPECT_EQ(ask(3, buffer, 25.0f), 1);
    EXPECT_EQ(std::string(buffer), std::string(63, 'x'));
    EXPECT_EQ(buffer[63], 0);
    EXPECT_EQ(static_cast<uint8_t>(buffer[64]), 0x55); // the field is 64 bytes
}

TEST(VendorQuery, LongNameOfAnySlotAndEmptyOutside)
{
    char buffer[64];
    struct Case {
        intptr_t value;
        std::string name;
    };
    // Slots outside the range still return 1, with an empty name. 2^32 + 7 answers as slot 7, its
    // low 32 bits.
    for (const Case& c : {Case{0, "Param 0"}, Case{1009, "Param 1009"}, Case{4, "Osc 1 \xC3\xA9"}, Case{1010, ""},
                          Case{-1, ""}, Case{(intptr_t{1} << 32) + 7, "Param 7"}}) {
        std::memset(buffer, 0x55, sizeof buffer);
        EXPECT_EQ(ask(c.value, buffer, 25.3f), 1);
        EXPECT_EQ(std::string(buffer), c.name);
        // Starting at the name's length covers the terminator and all the padding after it.
        for (size_t i = c.name.size(); i < sizeof buffer; ++i)
            ASSERT_EQ(buffer[i], 0);
    }
}

TEST(VendorQuery, SelectorsAndGuards)
{
    EXPECT_EQ(ask(0, nullptr, 0.0f), kVendorQueryVersionAnswer);
    EXPECT_EQ(ask(0, nullptr, 0.99f), kVendorQueryVersionAnswer);
    EXPECT_EQ(ask(0, nullptr, -1.0f), kVendorQueryIdentification);
    EXPECT_EQ(ask(0, nullptr, 25.0f), 0); // no buffer
    EXPECT_EQ(ask(0, nullptr, 2.0f), 0);
    // Neither 1e20 nor NaN has an int value, and converting them would be undefined behaviour in
    // C++.
    EXPECT_EQ(ask(0, nullptr, 1.0e20f), 0);
    EXPECT_EQ(ask(0, nullptr, std::nanf("")), 0);
    EXPECT_EQ(ask(0, nullptr, 0.0f, 7), 0);
    EXPECT_EQ(ask(0, nullptr, -1.0f, fourCharCode('P', 'r', 'e', 'S')), 0);
}
