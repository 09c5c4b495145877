#pragma once
// A module type's block words as data. Each type names its words in its
// header (one enum per type) and describes them in one table in its .cpp: a
// row per word, or per run of like words, says where the decoded value is
// kept in the block copy, how the word becomes that value, and what the
// set-one operation reports with it. Both decoders read the same rows: the
// apply-all (`applyWords`: every row, in table order) and the set-one
// (`setWord`: the row of one word). What a type does beyond its rows (values
// that follow from several words, fixed values) stays in its apply and set.
//
//   constexpr WordRow<ChorusBlock> kWords[] = {
//       selector(kChorusType, field<&ChorusBlock::type>()),
//       control(kChorusDelay, field<&ChorusBlock::delay>(), kUnitMilliseconds).taper<delayTaper>(),
//       level(kChorusGain, field<&ChorusBlock::outputGain>()),
//   };
//
// Rows run in table order in the apply-all: a taper that reads another
// field of the block comes after that field's row.
//
// Each row also says which words its module gives a meaning to (`lo` .. `hi`):
// a Q14 control reads 0 .. 1.0 unless its row says otherwise (`bipolar`,
// `within`), an integer word any 16-bit value unless its row limits it.
// Both decoders bring a word from outside the range to its nearer end before
// anything reads it, whatever sent it (a host set, a preset, a saved state),
// as the parameter table does with a host's values.
#include "engine/modules/ModuleHelpers.h"
#include "engine/core/DisplayUnits.h"
#include "engine/core/EngineContext.h"
#include "engine/core/Fixed.h"
#include "engine/dsp/DspHelpers.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace vk {

// How a row reads its words.
enum class WordFormat : uint8_t {
    Integer, // the signed 16-bit word
    Control, // a Q14 control: the word / 16384
};

// What a set-one reports with a word: the display value, beside the row's
// unit code.
enum class Shown : uint8_t {
    Nothing, // no report: display value and unit stay as the caller set them
    Word, // the word as a signed number
    UnsignedWord, // the word sign-extended to 32 bits, read unsigned
    Control, // the word as a Q14 control (before the taper)
    Stored, // the value kept in the field (after the taper and the row's thenFn)
    LevelDb, // the control on the level taper, in dB (unit: decibel)
    Computed, // what the row's showFn answers (value and unit)
};

// Which decoders store a row's words.
enum class Stores : uint8_t {
    Both,
    ApplyOnly, // a set-one only reports (from the value kept by the last apply-all)
    SetOnly, // the apply-all leaves the field (the type's apply-all sets it itself)
};

// What an apply-all does with a word that lies beyond a shorter block.
enum class MissingWords : uint8_t {
    ReadAsZero,
    KeepField,
};

// The kind of field a row keeps its value in.
enum class FieldKind : uint8_t {
    None, // a word that is reported but not kept
    Int32, // int32_t
    Float, // float
    UInt8, // uint8_t: the word's low eight bits
    Bits, // a bit field of a uint32_t: element i of a run at bits shift + i x width
};

// Where a row keeps its value: the address of element i of a run.
template <class Block> struct WordField {
    FieldKind kind = FieldKind::None;
    void* (*at)(Block& block, int element) = nullptr;
    uint8_t shift = 0; // Bits: the field's first bit
    uint8_t width = 0; // Bits: its width
};

// A display report: value and unit code.
struct Report {
    float value;
    DisplayUnit unit;
};

namespace blockwords {

template <class M> struct MemberOf;
template <class B, class T> struct MemberOf<T B::*> {
    using Block = B;
    using Type = T;
};

template <class T> constexpr FieldKind kindOf()
{
    if constexpr (std::is_same_v<T, int32_t>)
        return FieldKind::Int32;
    else if constexpr (std::is_same_v<T, float>)
        return FieldKind::Float;
    else if constexpr (std::is_same_v<T, uint8_t>)
        return FieldKind::UInt8;
    else
        static_assert(sizeof(T) == 0, "a block word's field is an int32_t, a float or a uint8_t");
}

} // namespace blockwords

// The field `Member` of a block copy (of a run's element i: element
// First + i of the array `Member`; with `Inner`, that element's member
// `Inner`).
template <auto Member, int First = 0, auto Inner = nullptr> constexpr auto field()
{
    using Outer = blockwords::MemberOf<decltype(Member)>;
    using Block = typename Outer::Block;
    using T = typename Outer::Type;
    WordField<Block> f;
    if constexpr (!std::is_null_pointer_v<decltype(Inner)>) {
        f.kind = blockwords::kindOf<typename blockwords::MemberOf<decltype(Inner)>::Type>();
        f.at = [](Block& b, int i) -> void* { return &((b.*Member)[First + i].*Inner); };
    } else if constexpr (std::is_array_v<T>) {
        f.kind = blockwords::kindOf<std::remove_extent_t<T>>();
        f.at = [](Block& b, int i) -> void* { return &(b.*Member)[First + i]; };
    } else {
        f.kind = blockwords::kindOf<T>();
        f.at = [](Block& b, int) -> void* { return &(b.*Member); };
    }
    return f;
}

// Bits shift .. shift + width - 1 of the uint32_t `Member` (element i of a
// run: the next width bits up).
template <auto Member, int Shift, int Width> constexpr auto bits()
{
    using Block = typename blockwords::MemberOf<decltype(Member)>::Block;
    static_assert(std::is_same_v<typename blockwords::MemberOf<decltype(Member)>::Type, uint32_t>);
    static_assert(Shift >= 0 && Width > 0 && Shift + Width <= 32);
    WordField<Block> f;
    f.kind = FieldKind::Bits;
    f.at = [](Block& b, int) -> void* { return &(b.*Member); };
    f.shift = static_cast<uint8_t>(Shift);
    f.width = static_cast<uint8_t>(Width);
    return f;
}

// One row: a word, or a run of `count` like words (word + i x stride keeps
// element i of the field).
template <class Block> struct WordRow {
    int word = 0;
    int count = 1;
    int stride = 1;
    WordFormat format = WordFormat::Integer;
    WordField<Block> field;
    Shown shown = Shown::Nothing;
    DisplayUnit unit = kUnitNone;
    Stores stores = Stores::Both;
    // The words that mean something: a word outside is read as the nearer end.
    int16_t lo = INT16_MIN;
    int16_t hi = INT16_MAX;
    // The kept value of the value v read from word + element (the word, or
    // the control): a taper, a scale or a limit; null keeps v. It may also
    // set what follows from this word alone (a rate's tempo-sync division).
    float (*taperFn)(Block& block, int element, float v) = nullptr;
    // What a set-one re-runs after storing: values that follow from several
    // words (the type's apply-all runs it once, after all rows).
    void (*thenFn)(Block& block, const EngineContext* ctx) = nullptr;
    // The report of Shown::Computed, from the block after the store and the
    // value read (the word, or the control).
    Report (*showFn)(const Block& block, int element, float v, const EngineContext* ctx) = nullptr;

    // Builders, for tables that read as rows.
    template <float (*F)(float)> constexpr WordRow taper() const
    {
        WordRow r = *this;
        r.taperFn = [](Block&, int, float v) { return F(v); };
        return r;
    }
    constexpr WordRow taper(float (*f)(Block&, int, float)) const
    {
        WordRow r = *this;
        r.taperFn = f;
        return r;
    }
    constexpr WordRow then(void (*f)(Block&, const EngineContext*)) const
    {
        WordRow r = *this;
        r.thenFn = f;
        return r;
    }
    constexpr WordRow shows(Shown s, DisplayUnit u) const
    {
        WordRow r = *this;
        r.shown = s;
        r.unit = u;
        return r;
    }
    constexpr WordRow shows(Report (*f)(const Block&, int, float, const EngineContext*)) const
    {
        WordRow r = *this;
        r.shown = Shown::Computed;
        r.showFn = f;
        return r;
    }
    // A run whose words lie `stride` apart (other rows' words between).
    constexpr WordRow every(int wordStride) const
    {
        WordRow r = *this;
        r.stride = wordStride;
        return r;
    }
    // The words lo .. hi mean something (raw 16-bit words, Q14 for a control).
    constexpr WordRow within(int16_t low, int16_t high) const
    {
        WordRow r = *this;
        r.lo = low;
        r.hi = high;
        return r;
    }
    // A control that reads -1.0 .. 1.0.
    constexpr WordRow bipolar() const { return within(static_cast<int16_t>(-kQ14One), kQ14One); }
    constexpr WordRow applyOnly() const
    {
        WordRow r = *this;
        r.stores = Stores::ApplyOnly;
        return r;
    }
    constexpr WordRow setOnly() const
    {
        WordRow r = *this;
        r.stores = Stores::SetOnly;
        return r;
    }
};

// The common rows: an integer word, kept as it is and not reported; a
// selector or a switch word, kept and reported as the word; a Q14 control,
// kept as read and, given a unit, reported as kept; a level control, kept as
// the level taper's gain and reported in dB.
template <class Block> constexpr WordRow<Block> integer(int word, WordField<Block> f, int count = 1)
{
    WordRow<Block> r;
    r.word = word;
    r.count = count;
    r.field = f;
    return r;
}
template <class Block> constexpr WordRow<Block> selector(int word, WordField<Block> f, int count = 1)
{
    return integer(word, f, count).shows(Shown::Word, kUnitSelector);
}
template <class Block> constexpr WordRow<Block> toggle(int word, WordField<Block> f, int count = 1)
{
    return integer(word, f, count).shows(Shown::Word, kUnitSwitch);
}
template <class Block> constexpr WordRow<Block> control(int word, WordField<Block> f, int count = 1)
{
    WordRow<Block> r = integer(word, f, count);
    r.format = WordFormat::Control;
    r.lo = 0;
    r.hi = kQ14One;
    return r;
}
template <class Block> constexpr WordRow<Block> control(int word, WordField<Block> f, DisplayUnit unit, int count = 1)
{
    return control(word, f, count).shows(Shown::Stored, unit);
}
template <class Block> constexpr WordRow<Block> level(int word, WordField<Block> f)
{
    return control(word, f).template taper<dsp::levelGain>().shows(Shown::LevelDb, kUnitDecibel);
}

// The report of a rate that can follow the tempo (a row's `shows`): the
// tempo-sync division while the block's sync field is on, else the rate in Hz.
template <auto Sync, auto Rate, auto Division>
Report rateOrDivision(const typename blockwords::MemberOf<decltype(Sync)>::Block& b, int, float, const EngineContext*)
{
    return b.*Sync != 0 ? Report{b.*Division, kUnitSyncRatio} : Report{b.*Rate, kUnitHertz};
}

namespace blockwords {

// The word as its row reads it: brought into the row's range.
template <class Block> int16_t inRange(const WordRow<Block>& row, int16_t raw)
{
    return raw < row.lo ? row.lo : raw > row.hi ? row.hi : raw;
}

template <class Block> float readValue(const WordRow<Block>& row, int16_t raw)
{
    return row.format == WordFormat::Control ? q14ToFloat(raw) : static_cast<float>(raw);
}

inline uint32_t bitMask(int width)
{
    return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u;
}

// Keeps the integer v in the field (element i).
template <class Block> void keepInteger(const WordField<Block>& f, int i, Block& b, int32_t v)
{
    if (f.kind == FieldKind::None)
        return;
    void* p = f.at(b, i);
    switch (f.kind) {
    case FieldKind::Int32:
        *static_cast<int32_t*>(p) = v;
        break;
    case FieldKind::Float:
        *static_cast<float*>(p) = static_cast<float>(v);
        break;
    case FieldKind::UInt8:
        *static_cast<uint8_t*>(p) = static_cast<uint8_t>(v);
        break;
    case FieldKind::Bits: {
        const int shift = f.shift + i * f.width;
        const uint32_t mask = bitMask(f.width) << shift;
        auto& w = *static_cast<uint32_t*>(p);
        w = (w & ~mask) | ((static_cast<uint32_t>(v) << shift) & mask);
        break;
    }
    case FieldKind::None:
        break;
    }
}

template <class Block> void keepFloat(const WordField<Block>& f, int i, Block& b, float v)
{
    if (f.kind == FieldKind::Float)
        *static_cast<float*>(f.at(b, i)) = v;
    else if (f.kind != FieldKind::None)
        keepInteger(f, i, b, static_cast<int32_t>(v));
}

template <class Block> float keptValue(const WordField<Block>& f, int i, const Block& b)
{
    if (f.kind == FieldKind::None)
        return 0.0f;
    const void* p = f.at(const_cast<Block&>(b), i);
    switch (f.kind) {
    case FieldKind::Int32:
        return static_cast<float>(*static_cast<const int32_t*>(p));
    case FieldKind::Float:
        return *static_cast<const float*>(p);
    case FieldKind::UInt8:
        return static_cast<float>(*static_cast<const uint8_t*>(p));
    case FieldKind::Bits:
        return static_cast<float>((*static_cast<const uint32_t*>(p) >> (f.shift + i * f.width)) & bitMask(f.width));
    case FieldKind::None:
        break;
    }
    return 0.0f;
}

// Element i of a row from its word (already in the row's range).
template <class Block> void store(const WordRow<Block>& row, int i, int16_t raw, Block& b)
{
    if (row.format == WordFormat::Integer && row.taperFn == nullptr) {
        keepInteger(row.field, i, b, raw);
        return;
    }
    float v = readValue(row, raw);
    if (row.taperFn != nullptr)
        v = row.taperFn(b, i, v);
    keepFloat(row.field, i, b, v);
}

} // namespace blockwords

// The apply-all's part of the rows: each word of the block (of `blockWords`
// words, header included; `cmd` points two words ahead of word 0, as every
// apply-all is handed it), by the rows in table order. `firstWord` shifts
// the rows' words (a table of a repeated record, such as a sequencer lane).
template <class Block>
void applyWords(std::span<const WordRow<Block>> rows, const uint16_t* cmd, int blockWords, Block& b, int firstWord = 0,
                MissingWords missing = MissingWords::ReadAsZero)
{
    for (const WordRow<Block>& row : rows) {
        if (row.stores == Stores::SetOnly)
            continue;
        for (int i = 0; i < row.count; ++i) {
            const int k = firstWord + row.word + i * row.stride;
            if (k >= blockWords && missing == MissingWords::KeepField)
                continue;
            blockwords::store(row, i, blockwords::inRange(row, wordOr0(cmd, blockWords, k)), b);
        }
    }
}
template <class Block, size_t N>
void applyWords(const WordRow<Block> (&rows)[N], const uint16_t* cmd, int blockWords, Block& b, int firstWord = 0,
                MissingWords missing = MissingWords::ReadAsZero)
{
    applyWords(std::span<const WordRow<Block>>(rows), cmd, blockWords, b, firstWord, missing);
}

// The row that holds `word` (shifted by `firstWord`), or null.
template <class Block> const WordRow<Block>* rowOf(std::span<const WordRow<Block>> rows, int word, int firstWord = 0)
{
    for (const WordRow<Block>& row : rows)
        if (const int d = word - firstWord - row.word; d >= 0 && d % row.stride == 0 && d / row.stride < row.count)
            return &row;
    return nullptr;
}

// The set-one's part of the rows: stores `raw` as word `word` by its row,
// runs the row's `then` and reports. False when no row holds the word
// (nothing stored, nothing reported). A word outside the row's range is
// stored and reported as the nearer end.
template <class Block>
bool setWord(std::span<const WordRow<Block>> rows, int16_t given, int word, float* display, int32_t* unit, Block& b,
             const EngineContext* ctx, int firstWord = 0)
{
    const WordRow<Block>* row = rowOf(rows, word, firstWord);
    if (row == nullptr)
        return false;
    const int i = (word - firstWord - row->word) / row->stride;
    const int16_t raw = blockwords::inRange(*row, given);
    if (row->stores != Stores::ApplyOnly) {
        blockwords::store(*row, i, raw, b);
        if (row->thenFn != nullptr)
            row->thenFn(b, ctx);
    }
    const float v = blockwords::readValue(*row, raw);
    switch (row->shown) {
    case Shown::Nothing:
        break;
    case Shown::Word:
        report(display, unit, static_cast<float>(raw), row->unit);
        break;
    case Shown::UnsignedWord:
        report(display, unit, static_cast<float>(static_cast<uint32_t>(static_cast<int32_t>(raw))), row->unit);
        break;
    case Shown::Control:
        report(display, unit, q14ToFloat(raw), row->unit);
        break;
    case Shown::Stored:
        report(display, unit, blockwords::keptValue(row->field, i, b), row->unit);
        break;
    case Shown::LevelDb:
        report(display, unit, dsp::levelTaperDb(q14ToFloat(raw)), row->unit);
        break;
    case Shown::Computed: {
        const Report r = row->showFn(b, i, v, ctx);
        report(display, unit, r.value, r.unit);
        break;
    }
    }
    return true;
}
template <class Block, size_t N>
bool setWord(const WordRow<Block> (&rows)[N], int16_t raw, int word, float* display, int32_t* unit, Block& b,
             const EngineContext* ctx, int firstWord = 0)
{
    return setWord(std::span<const WordRow<Block>>(rows), raw, word, display, unit, b, ctx, firstWord);
}

} // namespace vk
