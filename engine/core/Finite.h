#pragma once
// Guards against values that are not finite (infinities, NaN). A damaged
// file can route or set a module into a state that overflows; these keep
// such values from reaching the output or surviving into the next block,
// and cost little enough to run on every block (no branch per value; the
// sample checks look at the exponent bits with integer operations), and
// change nothing that is finite.
#include <cmath>
#include <cstdint>
#include <cstring>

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
// of a block). v - v is 0 for a finite value and NaN for any other, so the
// sum is NaN exactly when one of them is not finite: two operations a
// value, no branch.
template <typename... T> bool allFiniteValues(T... values)
{
    return ((static_cast<double>(values - values)) + ... + 0.0) == 0.0;
}

// The same test over an array, in four sums (each NaN or 0, whatever the
// order of the additions), so that the additions do not wait for each other.
template <typename T> bool allFiniteArray(const T* x, int n)
{
    double s[4] = {0.0, 0.0, 0.0, 0.0};
    int i = 0;
    for (; i + 4 <= n; i += 4)
        for (int k = 0; k < 4; ++k)
            s[k] += static_cast<double>(x[i + k]) - static_cast<double>(x[i + k]);
    for (; i < n; ++i)
        s[0] += static_cast<double>(x[i]) - static_cast<double>(x[i]);
    return (s[0] + s[1]) + (s[2] + s[3]) == 0.0;
}

// True when the n values a block just wrote before position pos (0 <= pos <
// length, n <= length) of a ring of `length` values are finite.
template <typename T> bool recentFinite(const T* ring, int32_t length, int32_t pos, int n)
{
    if (pos >= n)
        return allFiniteArray(ring + (pos - n), n);
    return allFiniteArray(ring, pos) && allFiniteArray(ring + (length - (n - pos)), n - pos);
}

} // namespace vk
