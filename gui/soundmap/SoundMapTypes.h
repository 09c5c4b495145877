#pragma once
// The records every part of the Sound Map shares: a patch on the map, the
// instrument classes, parameter snapshots, the ranges of map parameters, the
// morph kinds and the weights of a feature vector.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vk::soundmap {

// ---- Instrument classes ----------------------------------------------------
// A map patch's class, 0..11: the bit of the browser's visibility mask, the
// row of the background palette and of the marker tables.
using InstrumentType = int;
inline constexpr int kInstrumentTypeCount = 12;
inline constexpr int kAllInstrumentTypesMask = (1 << kInstrumentTypeCount) - 1; // 4095
inline constexpr bool isInstrumentType(int type)
{
    return type >= 0 && type < kInstrumentTypeCount;
}

// The list texts, by class.
inline constexpr std::array<const char*, kInstrumentTypeCount> kInstrumentTypeNames
    = {"Other", "Pad", "Bass", "Lead", "Efx", "FM", "Brass", "Perc.", "Sequence", "Strings", "Guitar", "Keyboard"};

// The class a program's "Type" value gives (exact, case-sensitive): 0 for
// any value that is not one of the twelve.
InstrumentType instrumentTypeOfProgramType(std::string_view programType);

// ---- A patch on the map ----------------------------------------------------
inline constexpr size_t kEntryTextBytes = 24; // 23 bytes of UTF-8 and a zero

struct PresetMapEntry {
    int64_t id = 0; // the number of the patch's key "U_<id>"; never 0 on a map
    int32_t type = 0; // InstrumentType
    float x = 0.0f, y = 0.0f; // map units, 0..1023 after a rebuild
    uint8_t flagA = 0, flagB = 0; // reserved: 0 or 1, kept through the cache
    char name[kEntryTextBytes] = {}; // UTF-8, zero-terminated
    char author[kEntryTextBytes] = {}; // the patch's "Project", UTF-8

    std::string_view nameText() const { return name; }
    std::string_view authorText() const { return author; }
};

// A position on the map (map units).
struct MapPoint {
    float x = 0.0f, y = 0.0f;
};

// The longest prefix of `text` that is valid UTF-8, holds no zero byte and
// is at most maxBytes long: a cut never splits a character, and invalid
// bytes end the text.
std::string_view validUtf8Prefix(std::string_view text, size_t maxBytes);
// Stores validUtf8Prefix(text, 23) as a zero-terminated field.
void setEntryText(char (&field)[kEntryTextBytes], std::string_view text);

// ---- Parameter snapshots ---------------------------------------------------
// Normalised parameter values by parameter index. A new snapshot holds 20
// zeros; a write beyond the end grows it (new values 0), a read beyond the
// end gives 0. Indices outside the parameter table (0..1009) are never
// written and read 0.
class ParameterSnapshot {
public:
    static constexpr int kInitialSize = 20;
    static constexpr int kLastIndex = 1009;

    ParameterSnapshot()
        : values_(kInitialSize, 0.0f)
    {}

    float get(int index) const
    {
        return index >= 0 && index < static_cast<int>(values_.size()) ? values_[static_cast<size_t>(index)] : 0.0f;
    }
    void set(int index, float value)
    {
        if (index < 0 || index > kLastIndex)
            return;
        if (index >= static_cast<int>(values_.size()))
            values_.resize(static_cast<size_t>(index) + 1, 0.0f);
        values_[static_cast<size_t>(index)] = value;
    }
    int size() const { return static_cast<int>(values_.size()); }
    const std::vector<float>& values() const { return values_; }
    bool operator==(const ParameterSnapshot&) const = default;

private:
    std::vector<float> values_;
};

// ---- Map parameters --------------------------------------------------------
// An inclusive range of parameter indices; bit 0 of flags: morphed live
// while the morph point is dragged.
struct ParameterRange {
    static constexpr uint32_t kMorphedLive = 1;
    int16_t first = 0;
    int16_t last = 0;
    uint32_t flags = 0;
};

// How a morph combines one parameter.
enum class MorphKind : int {
    Continuous = 0, // weighted mean
    Switch = 1, // the value of the most heavily weighted source
    Stepped = 2, // weighted mean rounded to a whole number
};

// The scales of the three parts of a feature vector.
struct GenerationWeights {
    static constexpr float instrument = 1.0f;
    static constexpr float parameters = 7.0f;
    static constexpr float matrix = 2.0f;
};

} // namespace vk::soundmap
