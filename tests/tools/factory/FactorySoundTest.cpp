// Every factory program (upper layer, Whole mode) and every factory patch
// played through the processor at 48 kHz: note 60 for 2 s, released, then a
// four-note chord for 2 s, released (Split patches: a single note on each
// side, and the chord across the split).
//
// Each render must be finite; a single note peaks between -30 and -6 dBFS, a
// chord at most at 0 dBFS; a pitched preset plays its stated pitch within
// 1.5 %; after each note-off (with all-notes-off for holding patches) the
// output falls below -70 dBFS within 10 s. Any two programs, and any two
// patches, differ by a spectrogram distance above kMinDistanceDb.
//
// The distance: the level in dB (floored at -100 dBFS) of 1/3-octave bands
// from 40 Hz to 16 kHz in frames of 2048 samples, over the 2 s of the single
// note and the 2 s of the chord; the RMS over all cells of the difference.
// A level change of g dB moves every cell above the floor by g dB, so a
// 1 dB change gives at most 1 dB (checked below); two presets must differ by
// more than three times that.
#include "tools/factory/FactoryBuilder.h"
#include "tools/factory/FactoryRecipes.h"
#include "tests/tools/factory/FactoryTestSupport.h"
#include "tools/factory/HeadlessProcessor.h"

#include "presets/MorvaneFindFolder.h"
#include "presets/MorvanePreset.h"
#include "engine/core/AnalogRandom.h"
#include "engine/dsp/Fft.h"
#include "plugin/parameters/ParameterMapping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

using namespace vk::factory;

namespace {

const juce::File& kLibrary = test::factoryLibrary();
constexpr double kRate = 48000.0;
constexpr double kMinDistanceDb = 3.0;
constexpr int kNoteBlocks = static_cast<int>(2.0 * kRate) / HeadlessProcessor::kBlockSize;
constexpr int kTailLimitBlocks = static_cast<int>(10.0 * kRate) / HeadlessProcessor::kBlockSize;
constexpr int kFrame = 2048;

const Library& recipes()
{
    return test::factoryRecipes();
}

double dbfs(double x)
{
    return 20.0 * std::log10(std::max(x, 1e-12));
}

float peakOf(const std::vector<float>& x, size_t begin = 0, size_t end = static_cast<size_t>(-1))
{
    float p = 0.0f;
    for (size_t i = begin; i < std::min(end, x.size()); ++i)
        p = std::max(p, std::fabs(x[i]));
    return p;
}

// Fundamental by the cumulative mean normalised difference (the first dip
// below 0.15, refined by a parabola) over windows of 2048 samples; the
// median of the windows that found one, 0 when none did.
double fundamental(const std::vector<float>& x, size_t begin, size_t end)
{
    constexpr size_t w = 2048;
    const size_t maxLag = static_cast<size_t>(kRate / 30.0);
    const size_t minLag = static_cast<size_t>(kRate / 4000.0);
    std::vector<double> found;
    for (size_t start = begin; start + w + maxLag <= end; start += 4800) {
        std::vector<double> d(maxLag + 1, 0.0), cmnd(maxLag + 1, 1.0);
        double sum = 0.0;
        for (size_t tau = 1; tau <= maxLag; ++tau) {
            double s = 0.0;
            for (size_t j = 0; j < w; ++j) {
                const double e = static_cast<double>(x[start + j]) - x[start + j + tau];
                s += e * e;
            }
            d[tau] = s;
            sum += s;
            cmnd[tau] = sum > 0.0 ? s * static_cast<double>(tau) / sum : 1.0;
        }
        for (size_t tau = minLag; tau < maxLag; ++tau) {
            if (cmnd[tau] >= 0.15)
                continue;
            while (tau + 1 < maxLag && cmnd[tau + 1] < cmnd[tau])
                ++tau;
            const double a = cmnd[tau - 1], b = cmnd[tau], c = cmnd[tau + 1];
            const double den = a - 2.0 * b + c;
            const double shift = den != 0.0 ? 0.5 * (a - c) / den : 0.0;
            found.push_back(kRate / (static_cast<double>(tau) + shift));
            break;
        }
    }
    if (found.empty())
        return 0.0;
    std::sort(found.begin(), found.end());
    return found[found.size() / 2];
}

// 1/3-octave band levels (dB, floored at -100) of consecutive frames.
std::vector<double> bandLevels(const std::vector<float>& x, size_t begin, size_t end)
{
    static const std::vector<double> window = [] {
        std::vector<double> w(kFrame);
        for (int i = 0; i < kFrame; ++i)
            w[static_cast<size_t>(i)] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / kFrame);
        return w;
    }();
    std::vector<double> edges;
    for (double f = 40.0; f < 16000.0; f *= std::cbrt(2.0))
        edges.push_back(f);
    std::vector<double> cells;
    std::vector<std::complex<double>> c(kFrame);
    for (size_t start = begin; start + kFrame <= end; start += kFrame) {
        for (size_t i = 0; i < kFrame; ++i)
            c[i] = x[start + i] * window[i];
        vk::dsp::fft(c.data(), kFrame, false);
        for (size_t b = 0; b + 1 < edges.size(); ++b) {
            double e = 0.0;
            const size_t lo = static_cast<size_t>(edges[b] * kFrame / kRate);
            const size_t hi = static_cast<size_t>(edges[b + 1] * kFrame / kRate);
            for (size_t k = std::max<size_t>(lo, 1); k < std::max(hi, lo + 1); ++k)
                e += std::norm(c[k]);
            // Scaled so that a full-scale sine gives about 0 dB in its band.
            cells.push_back(std::max(-100.0, 10.0 * std::log10(e / (kFrame * kFrame / 16.0) + 1e-30)));
        }
    }
    return cells;
}

double distance(const std::vector<double>& a, const std::vector<double>& b)
{
    const size_t n = std::min(a.size(), b.size());
    double s = 0.0;
    for (size_t i = 0; i < n; ++i)
        s += (a[i] - b[i]) * (a[i] - b[i]);
    return n > 0 ? std::sqrt(s / static_cast<double>(n)) : 0.0;
}

struct Phrase {
    // Each single note: key and expected Hz (0: unpitched).
    std::vector<std::pair<int, double>> notes;
    std::vector<int> chord;
    bool allNotesOff = false;
};

struct Render {
    std::vector<double> features;
};

// The process's data folder emptied, so that a processor made next starts
// on the default patch (Whole mode, no patch effects) even when another test
// of the process installed the library there.
struct EmptyDataFolder {
    EmptyDataFolder()
    {
        vk::presets::MorvaneFindFolder::defaultProductFolder().getChildFile("Save").deleteRecursively();
    }
};

class Player {
    EmptyDataFolder empty_;

public:
    HeadlessProcessor processor{kRate};

    // Plays the phrase and checks it; returns the spectrogram cells.
    std::vector<double> play(const Phrase& phrase, const std::string& what)
    {
        std::vector<double> features;
        settle();
        for (const auto& [key, hz] : phrase.notes) {
            std::vector<float> out;
            hold({key}, out, phrase.allNotesOff);
            SCOPED_TRACE(what + " note " + std::to_string(key));
            const double peak = dbfs(peakOf(out, 0, noteEnd_));
            EXPECT_GE(peak, -30.0);
            EXPECT_LE(peak, -6.0);
            const double f = fundamental(out, static_cast<size_t>(0.3 * kRate), noteEnd_);
            if (hz > 0.0) {
                EXPECT_NEAR(f / hz, 1.0, 0.015) << "measured " << f << " Hz, stated " << hz << " Hz";
            }
            std::printf("%s key %d: peak %.1f dBFS, pitch %.2f Hz (stated %.2f), tail %.2f s\n", what.c_str(), key,
                        peak, f, hz, tail_);
            if (features.empty())
                features = bandLevels(out, 0, noteEnd_);
        }
        std::vector<float> out;
        hold(phrase.chord, out, phrase.allNotesOff);
        SCOPED_TRACE(what + " chord");
        const double chordPeak = dbfs(peakOf(out, 0, noteEnd_));
        EXPECT_LE(chordPeak, 0.0);
        std::printf("%s chord: peak %.1f dBFS, tail %.2f s\n", what.c_str(), chordPeak, tail_);
        const std::vector<double> chord = bandLevels(out, 0, noteEnd_);
        features.insert(features.end(), chord.begin(), chord.end());
        return features;
    }

private:
    void settle()
    {
        juce::MidiBuffer off;
        off.addEvent(juce::MidiMessage::allNotesOff(1), 0);
        processor.process(off);
        processor.run(static_cast<int>(kRate / HeadlessProcessor::kBlockSize)); // effect tails
    }

    // Keys down for 2 s, then up; renders until 50 ms stay below -70 dBFS
    // (at most 10 s after the note-off).
    void hold(const std::vector<int>& keys, std::vector<float>& out, bool allNotesOff)
    {
        std::vector<float> right;
        juce::MidiBuffer on;
        for (int k : keys)
            on.addEvent(juce::MidiMessage::noteOn(1, k, static_cast<juce::uint8>(100)), 0);
        processor.process(on, &out, &right);
        processor.run(kNoteBlocks - 1, &out, &right);
        noteEnd_ = out.size();
        juce::MidiBuffer off;
        for (int k : keys)
            off.addEvent(juce::MidiMessage::noteOff(1, k), 0);
        if (allNotesOff)
            off.addEvent(juce::MidiMessage::allNotesOff(1), 0);
        processor.process(off, &out, &right);
        const size_t quiet = static_cast<size_t>(0.05 * kRate);
        bool silent = false;
        for (int b = 1; b < kTailLimitBlocks && !silent; ++b) {
            processor.process({}, &out, &right);
            silent = out.size() - noteEnd_ > quiet
                     && dbfs(std::max(peakOf(out, out.size() - quiet), peakOf(right, right.size() - quiet))) < -70.0;
        }
        tail_ = static_cast<double>(out.size() - noteEnd_) / kRate;
        bool finite = true;
        for (size_t i = 0; i < out.size(); ++i)
            finite = finite && std::isfinite(out[i]) && std::isfinite(right[i]);
        EXPECT_TRUE(finite);
        EXPECT_TRUE(silent) << "still sounding 10 s after the note-off";
        // Both channels count for the levels.
        for (size_t i = 0; i < out.size(); ++i)
            if (std::fabs(right[i]) > std::fabs(out[i]))
                out[i] = right[i];
    }

    size_t noteEnd_ = 0;
    double tail_ = 0.0; // seconds from the note-off to the end of the render
};

bool loadFile(HeadlessProcessor& p, const juce::File& file, const char* tag,
              vk::presets::MorvanePresetChunkInterface* handler, vk::presets::MorvanePresetManagerInterface* manager)
{
    vk::presets::MorvanePreset preset(manager, file, tag);
    return preset.load(handler).wasOk();
}

void checkDistances(const std::vector<std::string>& names, const std::vector<std::vector<double>>& features)
{
    double closest = 1e9;
    std::string pair;
    for (size_t i = 0; i < features.size(); ++i)
        for (size_t j = i + 1; j < features.size(); ++j) {
            const double d = distance(features[i], features[j]);
            EXPECT_GT(d, kMinDistanceDb) << names[i] << " and " << names[j];
            if (d < closest) {
                closest = d;
                pair = names[i] + " / " + names[j];
            }
        }
    std::printf("closest pair: %s, %.2f dB\n", pair.c_str(), closest);
}

struct SeedFixed {
    SeedFixed() { ::setenv(vk::kSeedEnvironmentVariable, "4242", 1); }
};

TEST(FactorySounds, ALevelChangeOf1DbStaysBelowTheDistance)
{
    std::vector<float> x(static_cast<size_t>(kRate));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.3f
               * static_cast<float>(std::sin(2.0 * std::numbers::pi * 220.0 * i / kRate)
                                    + 0.3 * std::sin(2.0 * std::numbers::pi * 1333.0 * i / kRate));
    std::vector<float> louder(x);
    const float g = static_cast<float>(std::pow(10.0, 1.0 / 20.0));
    for (float& s : louder)
        s *= g;
    const double d = distance(bandLevels(x, 0, x.size()), bandLevels(louder, 0, louder.size()));
    // At most 1 dB (cells at the floor do not move).
    EXPECT_GT(d, 0.5);
    EXPECT_LE(d, 1.0 + 1e-9);
    EXPECT_LT(d * 2.0, kMinDistanceDb);
}

TEST(FactorySounds, EveryProgramInTheUpperLayer)
{
    SeedFixed seed;
    Player player;
    auto& f = player.processor.filter();
    std::vector<std::string> names;
    std::vector<std::vector<double>> features;
    for (const ProgramRecipe& r : recipes().programs) {
        ASSERT_TRUE(loadFile(player.processor, programFile(kLibrary, r), "VektariProgram", &f.getUpperChunk(),
                             f.getProgramManager()))
            << r.id;
        Phrase phrase;
        phrase.notes = {{60, r.pitchHz}};
        phrase.chord = {60, 64, 67, 71};
        names.push_back(r.id + " " + r.name);
        features.push_back(player.play(phrase, names.back()));
    }
    checkDistances(names, features);
}

TEST(FactorySounds, EveryPatch)
{
    SeedFixed seed;
    Player player;
    auto& f = player.processor.filter();
    const Library& l = recipes();
    std::vector<std::string> names;
    std::vector<std::vector<double>> features;
    for (const PatchRecipe& r : l.patches) {
        const ProgramRecipe* upper = l.findProgram(r.program1);
        const ProgramRecipe* lower = l.findProgram(r.program2);
        ASSERT_TRUE(upper != nullptr && lower != nullptr) << r.id;
        // As the patch filter manager selects a patch: lower, upper, patch.
        ASSERT_TRUE(loadFile(player.processor, programFile(kLibrary, *lower), "VektariProgram", &f.getLowerChunk(),
                             f.getProgramManager()));
        ASSERT_TRUE(loadFile(player.processor, programFile(kLibrary, *upper), "VektariProgram", &f.getUpperChunk(),
                             f.getProgramManager()));
        ASSERT_TRUE(loadFile(player.processor, patchFile(kLibrary, r), "VektariMulti", &f.getMultiChunk(),
                             f.getPatchManager()));
        const int holdSlots[2] = {player.processor.findSlot("UHhold"), player.processor.findSlot("LHold")};
        Phrase phrase;
        {
            std::lock_guard<std::recursive_mutex> lock(f.getModelLock());
            for (int s : holdSlots)
                phrase.allNotesOff = phrase.allNotesOff || (s >= 0 && f.getParameterTable()->getValue(s) >= 0.5f);
        }
        auto scaled = [](double hz, int key) { return hz * std::pow(2.0, (key - 60) / 12.0); };
        if (r.mode == "Split") {
            const int up = std::max(r.split, 60), down = r.split - 12;
            phrase.notes = {{up, scaled(upper->pitchHz, up)}, {down, scaled(lower->pitchHz, down)}};
            phrase.chord = {down, down + 7, up, up + 4};
        } else {
            phrase.notes = {{60, r.pitchHz >= 0.0 ? r.pitchHz : upper->pitchHz}};
            phrase.chord = {60, 64, 67, 71};
        }
        names.push_back(r.id + " " + r.name);
        features.push_back(player.play(phrase, names.back()));
    }
    checkDistances(names, features);
}

} // namespace
