#pragma once
// Delay-line memory that is never cleared in bulk on the audio thread.
//
// A line is written sequentially from position 0 after every initialise, so
// every position up to the highest one written since the last reset holds
// audio written since then; every position above it still holds whatever an
// earlier use left there. Reading through the mark turns those into 0, which
// is exactly what a cleared line would give, so initialise and release only
// reset the mark (the pools are zeroed once when they are allocated).
#include <cstdint>

namespace vk::dsp {

struct WrittenMark {
    int32_t high = -1; // highest position written since the last reset; -1: none

    void reset() { high = -1; }
    void wrote(int32_t pos)
    {
        if (pos > high)
            high = pos;
    }
    bool holds(int32_t pos) const { return pos >= 0 && pos <= high; }
};

// Writes v at pos (0 <= pos < the line's length) and moves the mark.
template <typename T> inline void writeMarked(T* line, WrittenMark& mark, int32_t pos, T v)
{
    line[pos] = v;
    mark.wrote(pos);
}

// The sample at pos, or 0 where nothing was written since the last reset.
template <typename T> inline T readMarked(const T* line, const WrittenMark& mark, int32_t pos)
{
    return mark.holds(pos) ? line[pos] : T(0);
}

// The position d samples (0 .. length - 1) behind position w of a line of
// `length` samples.
inline int32_t positionBehind(int32_t w, int32_t d, int32_t length)
{
    const int32_t r = w - d;
    return r < 0 ? r + length : r;
}
// The position before p (the line's last one before position 0).
inline int32_t positionBefore(int32_t p, int32_t length)
{
    return p == 0 ? length - 1 : p - 1;
}

// First-order allpass interpolation at distance d (0 .. length - 1) behind
// write position w of a line of `length` samples (the current input is not
// written yet); prev is the previous output.
[[gnu::always_inline]] inline double allpassTap(const double* line, const WrittenMark& mark, int32_t length, int32_t w,
                                                double d, double prev)
{
    const auto j = static_cast<int32_t>(d);
    const int32_t r = positionBehind(w, j, length);
    const int32_t r1 = positionBefore(r, length);
    const double a = 1.0 - (d - j);
    return a * readMarked(line, mark, r) + readMarked(line, mark, r1) - a * prev;
}

} // namespace vk::dsp
