#pragma once
// How every stepped control of the editor (lever switches, button groups,
// the LCD combo box, the LCD numerical switch's display) turns a position
// into a parameter value and back: with N positions, position i is written
// as (i + 0.5) / N and a value v is read as int(N x v), held to 0..N - 1.
// An inverted control writes position i as (N - 1 - i + 0.5) / N and reads
// int(N x (1 - v)). A value that is not a number reads as 0.0 does.
//
// Two-state buttons do not use it: they write 1.0 (on) or 0.0 (off) and
// read on for values strictly above 0.5 (twoStateValue, readsAsOn).
#include <algorithm>
#include <cmath>

namespace vk::gui {

struct DiscreteValueEncoding {
    int positionCount = 1;
    bool inverted = false;

    float write(int position) const
    {
        const int n = std::max(1, positionCount);
        const int p = std::clamp(position, 0, n - 1);
        const int slot = inverted ? n - 1 - p : p;
        return static_cast<float>((slot + 0.5) / n);
    }

    int read(float value) const
    {
        const int n = std::max(1, positionCount);
        const double v = std::isnan(value) ? 0.0 : static_cast<double>(value);
        const double scaled = std::clamp(n * (inverted ? 1.0 - v : v), 0.0, static_cast<double>(n - 1));
        return static_cast<int>(scaled);
    }
};

inline float twoStateValue(bool on)
{
    return on ? 1.0f : 0.0f;
}

inline bool readsAsOn(float value)
{
    return value > 0.5f;
}

} // namespace vk::gui
