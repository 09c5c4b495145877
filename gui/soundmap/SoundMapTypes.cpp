/*
 * Turns text from outside into what a map entry can hold: a program's type word becomes a class
 * number, and a name is cut to valid UTF-8 that fits a fixed field. setEntryText leaves the cut to
 * validUtf8Prefix and adds the zero padding itself. No state is kept between calls.
 */
#include "gui/soundmap/SoundMapTypes.h"

#include <algorithm>
#include <cstring>

namespace vk::soundmap {

InstrumentType instrumentTypeOfProgramType(std::string_view programType)
{
    struct Row {
        std::string_view value;
        InstrumentType type;
    };
    // Organ and Piano share class 11, so twelve words cover classes 1 to 11; class 0 is what
    // remains.
    static constexpr Row kRows[] = {
        {"Pad", 1},        {"Bass", 2},     {"Lead", 3},    {"Efx", 4},     {"Fm", 5},     {"Brass", 6},
        {"Percussive", 7}, {"Sequence", 8}, {"Strings", 9}, {"Guitar", 10}, {"Organ", 11}, {"Piano", 11},
    };
    for (const Row& r : kRows)
        if (r.value == programType)
            return r.type;
    return 0;
}

std::string_view validUtf8Prefix(std::string_view text, size_t maxBytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t limit = std::min(text.size(), maxBytes);
    size_t i = 0;
    while (i < limit) {
        const unsigned char c = s[i];
        size_t length = 0;
        uint32_t lowest = 0;
        if (c == 0)
            break;
        if (c < 0x80)
            length = 1;
        else if ((c & 0xe0) == 0xc0)
            length = 2, lowest = 0x80;
        else if ((c & 0xf0) == 0xe0)
            length = 3, lowest = 0x800;
        else if ((c & 0xf8) == 0xf0)
            length = 4, lowest = 0x10000;
        else
            break; // a continuation byte or 0xf8..0xff cannot start a character
        // A character that crosses the limit is dropped whole; this also keeps the loop below from
        // reading past the text.
        if (i + length > limit)
            break;
        // The mask strips the length bits: 0xc3 has length 2, mask 0x1f, and leaves 3; a following
        // 0xa9 gives 3 * 64 + 0x29 = 0xe9.
        uint32_t code = length == 1 ? c : c & (0x7f >> length);
        bool ok = true;
        for (size_t k = 1; k < length && ok; ++k) {
            ok = (s[i + k] & 0xc0) == 0x80;
            code = (code << 6) | (s[i + k] & 0x3f);
        }
        // Overlong forms, surrogates and code points beyond U+10FFFF are not
        // UTF-8.
        if (!ok || code < lowest || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff)
            break;
        i += length;
    }
    return text.substr(0, i);
}

void setEntryText(char (&field)[kEntryTextBytes], std::string_view text)
{
    const std::string_view kept = validUtf8Prefix(text, kEntryTextBytes - 1);
    // Clearing the whole field supplies the terminator and leaves nothing of a longer earlier
    // text.
    std::memset(field, 0, sizeof field);
    if (!kept.empty()) // an empty view may hold no pointer at all
        std::memcpy(field, kept.data(), kept.size());
}

} // namespace vk::soundmap
