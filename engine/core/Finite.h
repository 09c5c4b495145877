#pragma once
// Guards against values that are not finite (infinities, NaN). A damaged
// file can route or set a module into a state that overflows; these keep
// such values from reaching the output or surviving into the next block,
// and cost little enough to run on every block: they look at the exponent
// bits with integer operations, which vectorise without reordering any
// floating-point sum, and change nothing that is finite.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace vk {

inline bool isFiniteBits(uint32_t bits)
{
    return (bits & 0x7F800000u) != 0x7F800000u;
}

// True when every sample of x[0..n) is finite.
inline bool allFinite(const float* x, int n)
{
    uint32_t bad = 0;
    for (int i = 0; i < n; ++i) {
        uint32_t b;
        std::memcpy(&b, x + i, sizeof b);
        bad |= static_cast<uint32_t>(!isFiniteBits(b));
    }
    return bad == 0;
}

// Replaces every sample of x[0..n) that is not finite by 0; true when there
// was one.
inline bool zeroNonFinite(float* x, int n)
{
    if (allFinite(x, n))
        return false;
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(x[i]))
            x[i] = 0.0f;
    return true;
}

// True when every one of the values is finite (a module's state at the end
// of a block).
inline bool allFinite(std::initializer_list<double> values)
{
    bool ok = true;
    for (double v : values)
        ok = ok && std::isfinite(v);
    return ok;
}

template <typename T> bool allFiniteArray(const T* x, int n)
{
    bool ok = true;
    for (int i = 0; i < n; ++i)
        ok = ok && std::isfinite(static_cast<double>(x[i]));
    return ok;
}

} // namespace vk
