/*
 * Turns normalised control values into physical ones and those into pixel positions, as plain
 * arithmetic that keeps no state between calls. A taper yields hertz, gain factor, Q or drive; the
 * band design makes biquad coefficients from frequency, decibels and Q, and their summed response
 * is placed on the graph by the axis methods. Mouse positions take the reverse path through the
 * inverse axis and the inverse frequency taper, so a forward formula and its inverse have to
 * change together.
 */
#include "gui/effects/EffectGraphMath.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <iterator>
#include <utility>

namespace vk::gui {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The inverse taper searches this table and divides by the gaps between neighbours, so the entries
// must stay strictly ascending.
constexpr double kFrequencyPoints[] = {20, 50, 100, 500, 1000, 3500, 7000, 12000, 15000, 18000, 20000};
constexpr double kGainPoints[] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 2, 3, 4, 5, 6, 7, 8, 9, 10};
constexpr double kQPoints[] = {1, 2, 4, 8, 16, 20};
constexpr double kDrivePoints[] = {1, 1.2, 1.5, 1.8, 2.1, 2.6, 3, 3.7, 4.5, 5.45, 6};

// The lowest frequency of the graph's axis and its span in octaves.
constexpr double kAxisLowHz = 12.0;
constexpr double kAxisOctaves = 11.0;
// The EQ graph's paint method repeats this 35 as a literal, and the 45 in pixelsPerOctave is this
// margin plus 10 pixels on the right, so all of them change together.
constexpr int kAxisLeft = 35;

template <size_t N> double taper(const double (&points)[N], double v)
{
    // The negated test also catches a value that is not a number, which must not reach the cast to
    // size_t.
    if (!(v >= 0.0))
        return points[0];
    if (v >= 1.0)
        return points[N - 1];
    const double index = v * static_cast<double>(N - 1);
    // v is below 1 here, so i is at most N - 2 and points[i + 1] exists. For v = 0.25 and the 11
    // frequency points the index is 2.5, halfway from 100 to 500: 300 Hz.
    const auto i = static_cast<size_t>(index);
    return points[i] + (index - static_cast<double>(i)) * (points[i + 1] - points[i]);
}

} // namespace

double eqFrequencyHz(double v)
{
    return taper(kFrequencyPoints, v);
}

double eqGainFactor(double v)
{
    return taper(kGainPoints, v);
}

double eqQ(double v)
{
    return taper(kQPoints, v);
}

double distortionDrive(double v)
{
    return taper(kDrivePoints, v);
}

double eqNormalisedFrequency(double hz)
{
    constexpr size_t n = std::size(kFrequencyPoints);
    if (!(hz >= kFrequencyPoints[0]))
        return 0.0;
    if (hz >= kFrequencyPoints[n - 1])
        return 1.0;
    // Stops at the last segment at the latest, so j + 1 stays a valid index. 300 Hz ends at j = 2
    // (100 to 500) with within = 0.5, which gives 2.5 / 10 = 0.25.
    size_t j = 0;
    while (j + 2 < n && kFrequencyPoints[j + 1] <= hz)
        ++j;
    const double within = (hz - kFrequencyPoints[j]) / (kFrequencyPoints[j + 1] - kFrequencyPoints[j]);
    return std::clamp((static_cast<double>(j) + within) / static_cast<double>(n - 1), 0.0, 1.0);
}

// ---- Axes ----------------------------------------------------------------------------

int EqGraphAxes::xOfFrequency(double hz) const
{
    return static_cast<int>(std::floor(kAxisLeft + pixelsPerOctave() * std::log2(hz / kAxisLowHz)));
}

double EqGraphAxes::frequencyOfColumn(double x) const
{
    return kAxisLowHz * std::exp2((x - kAxisLeft) / pixelsPerOctave());
}

int EqGraphAxes::columnCount() const
{
    if (!drawable())
        return 0;
    // 20 kHz lies short of the axis end at 12 x 2^11 = 24576 Hz. Taking off 0.5 and truncating
    // leaves one column less than the distance: for width 485 the position is 463 and the count
    // 427.
    const double last = std::floor(kAxisLeft + pixelsPerOctave() * std::log2(20000.0 / kAxisLowHz));
    return std::max(0, static_cast<int>(last - kAxisLeft - 0.5));
}

double EqGraphAxes::yOfGain(double db) const
{
    // At height 99 one decibel is one pixel: +40 dB falls on y 5, 0 dB on 45 and -40 dB on 85.
    return (height - 14) - (40.0 + db) * (height - 19) / 80.0;
}

int EqGraphAxes::handleTop(double gainValue) const
{
    // The drawn handle is 10 pixels high, so its centre is 5 below this top: at height 99 a value
    // of 0.5 gives top 40 and centre 45, the 0 dB line. gainValueOfY takes the same 5 off the
    // mouse y.
    return static_cast<int>((1.0 - std::clamp(gainValue, 0.0, 1.0)) * (height - 19));
}

double EqGraphAxes::gainValueOfY(int y) const
{
    if (!drawable())
        return 0.0;
    return std::clamp(1.0 - static_cast<double>(y - 5) / (height - 19), 0.0, 1.0);
}

bool eqHandleHit(int handleX, int handleTop, int mx, int my)
{
    return mx >= handleX - 10 && mx <= handleX + 10 && my >= handleTop - 5 && my <= handleTop + 15;
}

std::string eqAxisNumberLabel(double value)
{
    const bool thousands = value >= 1000.0;
    const double shown = std::floor((thousands ? value / 1000.0 : value) * 10.0) / 10.0;
    char text[48];
    if (shown == std::floor(shown))
        std::snprintf(text, sizeof text, "%.9g", shown);
    else
        std::snprintf(text, sizeof text, "%.1f", shown);
    return std::string(text) + (thousands ? "K" : "");
}

// ---- Band filters ----------------------------------------------------------------------

BiquadCoefficients eqBandCoefficients(EqBandShape shape, double frequencyHz, double gainDb, double q, double sampleRate)
{
    const float k
        = std::tan(static_cast<float>(kPi) * static_cast<float>(frequencyHz) / static_cast<float>(sampleRate));
    // Only the size of the gain enters, so v is at least 1. At 0 dB v is 1, which makes numerator
    // and denominator equal in all three shapes, hence a flat band.
    const float v = std::pow(10.0f, std::fabs(static_cast<float>(gainDb)) / 20.0f);
    const float qf = static_cast<float>(q);
    const float k2 = k * k;
    const float root2 = std::sqrt(2.0f);
    const float root2v = std::sqrt(2.0f * v);
    float num[3] = {1.0f, 0.0f, 0.0f};
    float den[3] = {1.0f, 0.0f, 0.0f};
    switch (shape) {
    case EqBandShape::LowShelf:
        num[0] = 1.0f + root2v * k + v * k2;
        num[1] = 2.0f * (v * k2 - 1.0f);
        num[2] = 1.0f - root2v * k + v * k2;
        den[0] = 1.0f + root2 * k + k2;
        den[1] = 2.0f * (k2 - 1.0f);
        den[2] = 1.0f - root2 * k + k2;
        break;
    case EqBandShape::Peak:
        num[0] = 1.0f + (v / qf) * k + k2;
        num[1] = 2.0f * (k2 - 1.0f);
        num[2] = 1.0f - (v / qf) * k + k2;
        den[0] = 1.0f + k / qf + k2;
        den[1] = 2.0f * (k2 - 1.0f);
        den[2] = 1.0f - k / qf + k2;
        break;
    case EqBandShape::HighShelf:
        num[0] = v + root2v * k + k2;
        num[1] = 2.0f * (k2 - v);
        num[2] = v - root2v * k + k2;
        den[0] = 1.0f + root2 * k + k2;
        den[1] = 2.0f * (k2 - 1.0f);
        den[2] = 1.0f - root2 * k + k2;
        break;
    }
    // A cut is the boost's reciprocal filter.
    if (gainDb < 0.0)
        std::swap(num, den);
    // This division has to follow the swap: a cut must be scaled by its own leading denominator
    // term for a0 to be 1.
    BiquadCoefficients c;
    c.b0 = num[0] / den[0];
    c.b1 = num[1] / den[0];
    c.b2 = num[2] / den[0];
    c.a1 = den[1] / den[0];
    c.a2 = den[2] / den[0];
    return c;
}

double biquadGainDb(const BiquadCoefficients& c, double frequencyHz, double sampleRate)
{
    const double w = 2.0 * kPi * frequencyHz / sampleRate;
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> z2 = z1 * z1;
    const double num = std::abs(c.b0 + c.b1 * z1 + c.b2 * z2);
    const double den = std::abs(1.0 + c.a1 * z1 + c.a2 * z2);
    // A zero on the unit circle (or a pole) would give an infinite level.
    if (!(num > 0.0) || !(den > 0.0))
        return num > 0.0 ? 1000.0 : -1000.0;
    return 20.0 * std::log10(num / den);
}

double eqSummedGainDb(std::span<const BiquadCoefficients> bands, std::span<const bool> on, double frequencyHz,
                      double sampleRate)
{
    // Adding decibels multiplies the linear gains, as for filters in series. Entries beyond the
    // shorter span are ignored.
    double sum = 0.0;
    for (size_t b = 0; b < bands.size() && b < on.size(); ++b)
        if (on[b])
            sum += biquadGainDb(bands[b], frequencyHz, sampleRate);
    return sum;
}

// ---- Distortion and reverb ---------------------------------------------------------------

int distortionCurveY(int column, int plotWidth, int plotHeight, double drive)
{
    if (plotWidth <= 0 || plotHeight <= 0)
        return 0;
    // Column 0 is input +1 because y grows downwards. In a 100 x 100 plot with drive 1, column 0
    // gives y 88 and column 50 gives 50.
    const double input = 1.0 - 2.0 * column / plotWidth;
    return static_cast<int>((std::tanh(input * drive) + 1.0) * plotHeight * 0.5);
}

ReverbBox reverbBox(int width, int height, double size)
{
    const double p = std::isfinite(size) ? std::clamp(size, 0.0, 1.0) : 0.0;
    // The sketch fills half of each dimension at size 0 and all of it at size 1, centred. For 200
    // x 100 at size 1 the front is 180 x 90 at (0, 10) and the back 162 x 81 at (38, 0), so the
    // back ends at the right edge.
    const int e = static_cast<int>(height * (0.5 * p + 0.5));
    const int f = static_cast<int>(e * 0.1);
    const int g = (height - e) / 2;
    const int h = static_cast<int>(width * (0.5 * p + 0.5));
    const int l = static_cast<int>(h * 0.1);
    const int left = (width - h) / 2;
    const int m = h - l;
    const int o = e - f;
    const int u = static_cast<int>(0.9 * m);
    const int w = static_cast<int>(0.9 * o);
    const int v = static_cast<int>(0.1 * m + l + left);
    return {{left, g + f, m, o}, {v, g, u, w}};
}

// ---- Control placement -------------------------------------------------------------------

EffectControlPlacement placeEffectControl(int x, int y, bool comboFirst, int width, int labelOffset)
{
    const int ks = static_cast<int>(0.28f * static_cast<float>(width));
    const int cw = static_cast<int>(0.48f * static_cast<float>(width));
    // Splits what the three parts leave over into two equal gaps. Width 100 gives knob 28, combo
    // 48 and gap 3, so with the combo first the parts start at 0, 51 and 72 and end at 100.
    const int gap = (width - ks - cw - 18) / 2;
    EffectControlPlacement p;
    p.label = {x, y + labelOffset - 20, width, 20};
    if (comboFirst) {
        p.combo = {x, y + ks / 2 - 7, cw, 14};
        p.amount = {x + cw + gap, y + ks / 2 - 9, 18, 18};
        p.value = {x + cw + 2 * gap + 18, y, ks, ks};
    } else {
        p.value = {x, y, ks, ks};
        p.amount = {x + ks + gap, y + ks / 2 - 9, 18, 18};
        p.combo = {x + ks + 2 * gap + 18, y + ks / 2 - 7, cw, 14};
    }
    return p;
}

} // namespace vk::gui
