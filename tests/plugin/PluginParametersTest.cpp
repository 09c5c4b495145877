// The host parameters of the built plug-in through the test host: names,
// long names by the vendor query, host sets read back and shown, and their
// effect on the sound.
#include "tools/testhost/VstAbi.h"
#include "tools/testhost/VstHost.h"
#include "tests/plugin/support/SignalAnalysis.h"
#include "tests/support/ThreadTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace vk::host;
using namespace vk::test;

namespace {

constexpr double kRate = 48000.0;

std::unique_ptr<Plugin> startedPlugin(int block = 512)
{
    auto p = Plugin::load(VK_PLUGIN_PATH);
    if (p != nullptr && p->valid())
        p->start(kRate, block);
    return p;
}

std::string longName(Plugin& p, int index)
{
    char name[64];
    std::memset(name, 0x55, sizeof name);
    const int32_t query = vst::fourCC('M', 'o', 'r', 'X');
    p.dispatch(vst::op::kVendorSpecific, query, index, name, 25.0f);
    name[63] = 0;
    return name;
}

// One row of the golden parameter table (tests/plugin/parameters/golden).
struct GoldenRow {
    std::string shortName, longName, text0, textHalf, text1;
};

// The golden file's first section: slots 0-1009 of a fresh instance.
std::vector<GoldenRow> goldenFreshRows()
{
    std::ifstream in(VK_GOLDEN_DIR "/parameter-table.txt");
    std::vector<GoldenRow> rows;
    std::string line;
    std::getline(in, line); // the section heading
    while (rows.size() < 1010 && std::getline(in, line)) {
        std::vector<std::string> f;
        size_t start = 0;
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            f.push_back(line.substr(start, tab - start));
        f.push_back(line.substr(start));
        if (f.size() != 7 || f[0] != std::to_string(rows.size()))
            break;
        rows.push_back({f[1], f[2], f[4], f[5], f[6]});
    }
    return rows;
}

// The read-back of a host set of 0 or 1 as the mappers give it: the centre
// of the step for the range switch (4 steps) and the sync switches (2
// steps); the value itself for every other host parameter (Q14 words,
// connection amounts, and the cached value where the mapper cannot tell).
float expectedReadBack(int index, float value)
{
    switch (index) {
    case 2:
    case 94:
        return value < 0.5f ? 0.125f : 0.875f;
    case 5:
    case 97:
        return value < 0.5f ? 0.25f : 0.75f;
    default:
        return value;
    }
}

// A note held from 0.1 s for `seconds`.
StereoRender playNote(Plugin& p, double seconds)
{
    return renderSequence(p, {{0.1, {0x90, 57, 100}}}, seconds);
}

} // namespace

TEST(PluginParameters, NamesAndLongNames)
{
    auto p = startedPlugin();
    ASSERT_NE(p, nullptr);
    const std::pair<int, const char*> shortNames[]
        = {{0, "ULfoRate"},  {2, "UOsc1Rng"},  {8, "UOscPwmM"},   {12, "ULpfCut"},  {33, "UGXRot1A"}, {45, "USqOut1A"},
           {48, "UEf1DW"},   {69, "UEf1Out"},  {70, "UEf2DW"},    {92, "LLfoRate"}, {94, "LOsc1Rng"}, {184, "Volume"},
           {185, "Balance"}, {186, "ArpRate"}, {188, "MasDTune"}, {189, "FX1DW"},   {199, "FX1Out"},  {210, "FX2Out"}};
    for (const auto& [i, s] : shortNames)
        EXPECT_EQ(p->getString(vst::op::kGetParamName, i), s) << i;
    for (int i = 0; i <= 210; ++i) {
        const std::string s = p->getString(vst::op::kGetParamName, i);
        EXPECT_FALSE(s.empty()) << i;
        EXPECT_LE(s.size(), 8u) << i;
    }
    const std::pair<int, const char*> longNames[] = {{0, "LFO Rate"},
                                                     {12, "Cutoff"},
                                                     {187, "Master Tune"},
                                                     {450, "Step 0"},
                                                     {578, "USqPlM"},
                                                     {939, "LSqPlM"},
                                                     {971, ""},
                                                     {482, ""},
                                                     {249, "Effect Selector"},
                                                     {605, "Keyb Aftertouch 3 Amount"},
                                                     {1009, "Polyphon"},
                                                     {1010, ""}};
    for (const auto& [i, s] : longNames)
        EXPECT_EQ(longName(*p, i), s) << i;
}

// The golden table through the host: the wrapper's parameter names (cut to
// 32 characters) for 0-210 and the vendor query's long names for 0-1009.
TEST(PluginParameters, NamesAndLongNamesMatchTheGoldenTable)
{
    const std::vector<GoldenRow> golden = goldenFreshRows();
    ASSERT_EQ(golden.size(), 1010u) << "golden table missing or cut short";
    auto p = startedPlugin();
    ASSERT_NE(p, nullptr);
    for (int i = 0; i <= 210; ++i)
        EXPECT_EQ(p->getString(vst::op::kGetParamName, i), golden[static_cast<size_t>(i)].shortName.substr(0, 32)) << i;
    for (int i = 0; i < 1010; ++i)
        EXPECT_EQ(longName(*p, i), golden[static_cast<size_t>(i)].longName) << i;
}

// Every host parameter follows a host set of whichever end lies further from
// its value: getParameter answers that value's read-back and the display
// shows the golden text of the value (cut to the wrapper's 24 characters).
TEST(PluginParameters, HostSetsMoveEveryHostParameter)
{
    const std::vector<GoldenRow> golden = goldenFreshRows();
    ASSERT_EQ(golden.size(), 1010u) << "golden table missing or cut short";
    auto p = startedPlugin();
    ASSERT_NE(p, nullptr);
    // A block from another thread: the plug-in takes the thread that ran the
    // last block for the audio thread, whose sets wait for the next block
    // when the model is busy (the idle timer takes it every 50 ms). This
    // thread is a host's parameter thread, whose sets apply at once.
    std::thread([&p] {
        std::vector<float> left(512), right(512);
        p->process(left.data(), right.data(), 512);
    }).join();
    for (int i = 0; i <= 210; ++i) {
        const float before = p->getParameter(i);
        const float target = before < 0.5f ? 1.0f : 0.0f;
        p->setParameter(i, target);
        const float after = p->getParameter(i);
        EXPECT_NE(after, before) << i;
        EXPECT_NEAR(after, expectedReadBack(i, target), 1.0f / 4096.0f) << i << " set to " << target;
        const GoldenRow& row = golden[static_cast<size_t>(i)];
        EXPECT_EQ(p->getString(vst::op::kGetParamDisplay, i), (target == 0.0f ? row.text0 : row.text1).substr(0, 24))
            << i << " set to " << target;
    }
}

// Cutoff and volume change the level of a held note (two renders of one
// setting differ in phase, not in level, so levels are compared).
TEST(PluginParameters, CutoffAndVolumeChangeTheLevel)
{
    auto level = [](int index, float value) {
        auto p = startedPlugin();
        EXPECT_NE(p, nullptr);
        p->setParameter(index, value);
        const StereoRender out = playNote(*p, 0.6);
        EXPECT_TRUE(allFinite(out.left));
        return 20.0 * std::log10(rms(out.left, static_cast<size_t>(0.3 * kRate)) + 1e-9);
    };
    for (int index : {12, 184}) {
        const double low = level(index, 0.1f);
        const double high = level(index, 0.9f);
        EXPECT_GT(high - low, 6.0) << index << ": " << low << " dB to " << high << " dB";
    }
}

// Automating every host parameter at every block from the processing thread
// while notes play keeps the output finite.
VK_THREAD_TEST(PluginParameters, AutomatingEverythingEveryBlockStaysFinite)
{
    auto p = startedPlugin(256);
    ASSERT_NE(p, nullptr);
    std::vector<float> left(256), right(256);
    p->sendMidi({{0, {0x90, 48, 100}}, {0, {0x90, 60, 100}}, {0, {0x90, 67, 90}}});
    bool finite = true;
    for (int block = 0; block < 200; ++block) {
        for (int i = 0; i <= 210; ++i)
            p->setParameter(i, std::fmod(0.37f * static_cast<float>(i) + 0.013f * static_cast<float>(block), 1.0f));
        p->process(left.data(), right.data(), 256);
        for (int n = 0; n < 256; ++n)
            finite
                = finite && std::isfinite(left[static_cast<size_t>(n)]) && std::isfinite(right[static_cast<size_t>(n)]);
    }
    EXPECT_TRUE(finite);
}

namespace {

// A held note rendered before and after one host set, on one instance with
// its analog randomness fixed: `setup` is set before the note starts, the
// note plays 0.6 s, then `index` is set to `value` and the note plays 0.6 s
// more. Measurements use the last 0.35 s of each half.
struct AroundSet {
    StereoRender before, after;
    static constexpr double kHalf = 0.6;
    static constexpr size_t kFrom = static_cast<size_t>(0.25 * kRate);
};

AroundSet renderAroundSet(const std::vector<std::pair<int, float>>& setup, int index, float value)
{
    setenv("VEKTARI_SEED", "4242", 1);
    auto p = startedPlugin();
    unsetenv("VEKTARI_SEED");
    AroundSet r;
    if (p == nullptr || !p->valid())
        return r;
    for (const auto& [i, v] : setup)
        p->setParameter(i, v);
    r.before = renderSequence(*p, {{0.05, {0x90, 57, 100}}}, AroundSet::kHalf);
    p->setParameter(index, value);
    r.after = renderSequence(*p, {}, AroundSet::kHalf);
    return r;
}

double levelDb(const std::vector<float>& x)
{
    return 20.0 * std::log10(rms(x, AroundSet::kFrom) + 1e-9);
}

// The strongest peak between lo and hi Hz relative to the strongest of the
// whole window (dB); `hz` gets its frequency.
double bandDb(const std::vector<float>& x, double lo, double hi, double* hz = nullptr)
{
    double db = -200.0;
    const double f = peakBetween(x, kRate, AroundSet::kFrom, x.size(), lo, hi, &db);
    if (hz != nullptr)
        *hz = f;
    return f > 0.0 ? db : -200.0;
}

} // namespace

// Cutoff (12): opening the low-pass filter on a held note brightens it: the
// upper harmonics rise against the fundamental, and the level rises.
TEST(PluginParameters, HostSetOfCutoffBrightensTheHeldNote)
{
    const AroundSet r = renderAroundSet({{12, 0.2f}}, 12, 0.9f);
    ASSERT_TRUE(allFinite(r.before.left) && allFinite(r.after.left));
    ASSERT_GT(peak(r.before.left), 1e-4f) << "the note is silent";
    const double highBefore = bandDb(r.before.left, 1500.0, 6000.0);
    const double highAfter = bandDb(r.after.left, 1500.0, 6000.0);
    EXPECT_GT(highAfter - highBefore, 20.0) << highBefore << " dB to " << highAfter << " dB";
    EXPECT_GT(levelDb(r.after.left) - levelDb(r.before.left), 3.0);
}

// Volume (184): the held note gets louder and keeps its pitch and its
// harmonic balance.
TEST(PluginParameters, HostSetOfVolumeRaisesTheLevelOnly)
{
    const AroundSet r = renderAroundSet({{184, 0.2f}}, 184, 0.9f);
    ASSERT_TRUE(allFinite(r.before.left) && allFinite(r.after.left));
    ASSERT_GT(peak(r.before.left), 1e-4f) << "the note is silent";
    const double before = levelDb(r.before.left);
    const double after = levelDb(r.after.left);
    EXPECT_GT(after - before, 6.0) << before << " dB to " << after << " dB";
    double f0Before = 0.0, f0After = 0.0;
    const double secondBefore = bandDb(r.before.left, 400.0, 480.0);
    const double secondAfter = bandDb(r.after.left, 400.0, 480.0);
    bandDb(r.before.left, 165.0, 293.0, &f0Before);
    bandDb(r.after.left, 165.0, 293.0, &f0After);
    EXPECT_NEAR(f0After, f0Before, f0Before * 0.01);
    EXPECT_NEAR(secondAfter, secondBefore, 2.0) << "the second harmonic against the strongest peak";
}

// Oscillator mix (10): with oscillator 2 tuned a tritone (6 semitones) above
// oscillator 1, moving the mix from oscillator 1 alone to oscillator 2 alone
// moves the note's fundamental from oscillator 1's pitch (220 Hz for A3) to
// oscillator 2's (about 311 Hz), and each oscillator's band drops far below
// the other's.
TEST(PluginParameters, HostSetOfOscillatorMixMovesTheBalanceBetweenTheOscillators)
{
    // 3: oscillator 2 coarse (0.5 is +6 semitones); 5: no sync.
    const AroundSet r = renderAroundSet({{3, 0.5f}, {5, 0.0f}, {10, 0.0f}}, 10, 1.0f);
    ASSERT_TRUE(allFinite(r.before.left) && allFinite(r.after.left));
    ASSERT_GT(peak(r.before.left), 1e-4f) << "the note is silent";
    double f1 = 0.0, f2 = 0.0;
    const double osc1Before = bandDb(r.before.left, 200.0, 240.0, &f1);
    const double osc2Before = bandDb(r.before.left, 290.0, 335.0);
    const double osc1After = bandDb(r.after.left, 200.0, 240.0);
    const double osc2After = bandDb(r.after.left, 290.0, 335.0, &f2);
    EXPECT_NEAR(f1, 220.0, 220.0 * 0.015);
    EXPECT_NEAR(f2 / f1, std::sqrt(2.0), 0.03) << f1 << " Hz and " << f2 << " Hz";
    EXPECT_GT(osc1Before - osc2Before, 20.0) << "oscillator 1 alone: " << osc1Before << " / " << osc2Before;
    EXPECT_GT(osc2After - osc1After, 20.0) << "oscillator 2 alone: " << osc1After << " / " << osc2After;
}

namespace {

// What a host's generic view shows of a parameter: its value text and its
// label (the unit a host may print after the text).
enum class Form { Plain, Percent, Milliseconds, Hertz, Feet, OffOn, Slope, EnvelopeSource, Empty };

bool hasForm(const std::string& text, Form form)
{
    // In the order of Form.
    static const std::regex forms[]
        = {std::regex(R"(-?\d+\.\d{3})"), std::regex(R"(-?\d+\.\d%)"), std::regex(R"(\d+(\.\d)? ms)"),
           std::regex(R"(\d+\.\d\d Hz)"), std::regex(R"(\d+')"),       std::regex("Off|On"),
           std::regex("(12|24)dB"),       std::regex("Env[12]"),       std::regex("")};
    return std::regex_match(text, forms[static_cast<size_t>(form)]);
}

// The host parameters outside the effect slots whose text is no plain
// number: a layer's by its upper index (the lower one's is 92 more), and
// the global ones.
const std::map<int, Form> kLayerForms
    = {{2, Form::Feet}, {5, Form::OffOn}, {14, Form::Slope}, {15, Form::EnvelopeSource}};
const std::map<int, Form> kGlobalForms = {{187, Form::Hertz}};

// An effect type as the host's parameters of its slot show it: the long
// name of the slot's dry/wet control (how the test knows the type has
// arrived), the controls (by their place in the slot) whose text is no
// plain number, and the form of the others.
struct EffectForms {
    const char* type;
    const char* dryWetName;
    std::map<int, Form> forms;
    Form others;
};
const EffectForms kProgramEffects[] = {
    {"No Effect", "", {}, Form::Empty},
    {"Chorus/Flanger",
     "Chorus Flanger Dry/Wet",
     {{0, Form::Percent}, {1, Form::Milliseconds}, {3, Form::Percent}, {5, Form::Hertz}},
     Form::Plain},
    {"Distortion", "Distortion Dry/Wet", {{0, Form::Percent}}, Form::Plain},
    {"Param EQ", "EQ Dry/Wet", {{0, Form::Percent}}, Form::Plain},
    {"Phaser", "Phaser Dry/Wet", {{0, Form::Percent}}, Form::Plain},
    {"Ring Mod", "RingMod Dry/Wet", {{0, Form::Percent}}, Form::Plain},
};
const EffectForms kPatchEffects[] = {
    {"No Effect", "", {}, Form::Plain},
    {"St. Chorus/Flanger", "Chorus Dry/Wet", {{0, Form::Percent}}, Form::Plain},
    {"St. Delay", "Delay Dry/Wet", {{0, Form::Percent}, {1, Form::Milliseconds}, {4, Form::Milliseconds}}, Form::Plain},
    {"St. Fx Reverb", "Reverb Dry/Wet", {{0, Form::Percent}}, Form::Plain},
    {"St. Phaser", "Phaser Dry/Wet", {{0, Form::Percent}}, Form::Plain},
};

// The program-effect slots (upper pre, upper post, lower pre, lower post)
// and the patch-effect slots by their first host parameter.
constexpr int kProgramSlotFirst[] = {48, 70, 140, 162}, kPatchSlotFirst[] = {189, 200};
constexpr int kProgramSlotSize = 22, kPatchSlotSize = 11;

// A slot's type from the long name of its dry/wet control (-1: none of
// the table's).
template <size_t N> int typeNamed(const EffectForms (&types)[N], const std::string& dryWetName)
{
    for (size_t t = 0; t < N; ++t)
        if (dryWetName == types[t].dryWetName)
            return static_cast<int>(t);
    return -1;
}

// The form of host parameter i's text with the program slots on the program
// effect types `program` and the patch slots on the patch effect types
// `patch`.
Form expectedForm(int i, const std::vector<int>& program, const std::vector<int>& patch)
{
    const auto inSlot = [i](const EffectForms& type, int first) {
        const auto it = type.forms.find(i - first);
        return it != type.forms.end() ? it->second : type.others;
    };
    for (size_t s = 0; s < std::size(kProgramSlotFirst); ++s)
        if (i >= kProgramSlotFirst[s] && i < kProgramSlotFirst[s] + kProgramSlotSize)
            return inSlot(kProgramEffects[program[s]], kProgramSlotFirst[s]);
    for (size_t s = 0; s < std::size(kPatchSlotFirst); ++s)
        if (i >= kPatchSlotFirst[s] && i < kPatchSlotFirst[s] + kPatchSlotSize)
            return inSlot(kPatchEffects[patch[s]], kPatchSlotFirst[s]);
    if (i < 184)
        if (const auto it = kLayerForms.find(i % 92); it != kLayerForms.end())
            return it->second;
    if (const auto it = kGlobalForms.find(i); it != kGlobalForms.end())
        return it->second;
    return Form::Plain;
}

} // namespace

// Every host parameter's label and value text, as a host's generic view
// shows them (effGetParamLabel, effGetParamDisplay), with every factory
// patch as the start-up patch, which between them hold every effect type:
// the label is empty, for each text carries its own unit (a label would
// print it twice), and each text has the form of its parameter's table row
// for the type its slot holds. The chorus rate read "2.50% Hz".
VK_THREAD_TEST(PluginParameters, EveryLabelAgreesWithItsText)
{
    namespace fs = std::filesystem;
    const char* data = std::getenv("VEKTARI_DATA_DIR");
    ASSERT_NE(data, nullptr);
    // The factory library in this process's data folder (marked as
    // installed, without its files), for this test only.
    const fs::path save = fs::path(data) / "Save", factory = save / "Factory";
    const fs::path startUp = save / "prefered_preset_1.prefs";
    struct Cleanup {
        fs::path factory, startUp;
        ~Cleanup()
        {
            std::error_code ec;
            fs::remove_all(factory / "Patches", ec);
            fs::remove_all(factory / "Programs", ec);
            fs::remove(startUp, ec);
        }
    } cleanup{factory, startUp};
    for (const char* folder : {"Patches", "Programs"})
        fs::copy(fs::path(VK_FACTORY_DIR) / folder, factory / folder, fs::copy_options::recursive);
    // No factory patch names the programs with the EQ (U_1012) and the ring
    // modulator (U_1054): a copy of "Stage Strings" that names them, its
    // header's texts replaced by texts of their lengths.
    {
        std::ifstream in(factory / "Patches" / "U_2001.vmu", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const auto& [from, to] : {std::pair<std::string, std::string>{R"(ids="U_2001")", R"(ids="U_2901")"},
                                       {R"(Program1="U_1019")", R"(Program1="U_1012")"},
                                       {R"(Program2="U_1019")", R"(Program2="U_1054")"}}) {
            const size_t at = bytes.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            bytes.replace(at, from.size(), to);
        }
        std::ofstream(factory / "Patches" / "U_2901.vmu", std::ios::binary) << bytes;
    }
    std::vector<std::string> patchIds;
    for (const auto& entry : fs::directory_iterator(factory / "Patches"))
        patchIds.push_back(entry.path().stem().string());
    std::sort(patchIds.begin(), patchIds.end());
    ASSERT_GT(patchIds.size(), 10u);

    std::set<int> programTypesSeen, patchTypesSeen;
    for (const std::string& id : patchIds) {
        SCOPED_TRACE(id);
        // Memory 1, the start-up patch: one record, four zero bytes and the
        // patch's id with its terminating zero.
        std::ofstream(startUp, std::ios::binary) << std::string(4, '\0') << id << '\0';
        auto p = startedPlugin(32);
        ASSERT_NE(p, nullptr);
        std::vector<int> program, patch;
        for (int first : kProgramSlotFirst)
            program.push_back(typeNamed(kProgramEffects, longName(*p, first)));
        for (int first : kPatchSlotFirst)
            patch.push_back(typeNamed(kPatchEffects, longName(*p, first)));
        for (size_t s = 0; s < program.size(); ++s)
            ASSERT_GE(program[s], 0) << "slot " << s << ": " << longName(*p, kProgramSlotFirst[s]);
        for (size_t s = 0; s < patch.size(); ++s)
            ASSERT_GE(patch[s], 0) << "patch slot " << s << ": " << longName(*p, kPatchSlotFirst[s]);
        programTypesSeen.insert(program.begin(), program.end());
        patchTypesSeen.insert(patch.begin(), patch.end());
        for (int i = 0; i <= 210; ++i)
            for (float value : {0.0f, 0.5f, 1.0f}) {
                p->setParameter(i, value);
                const std::string name = p->getString(vst::op::kGetParamName, i);
                const std::string label = p->getString(vst::op::kGetParamLabel, i);
                const std::string text = p->getString(vst::op::kGetParamDisplay, i);
                EXPECT_EQ(label, "") << i << " " << name << " at " << value << ": \"" << text << "\"";
                EXPECT_TRUE(hasForm(text, expectedForm(i, program, patch)))
                    << i << " " << name << " at " << value << ": \"" << text << "\"";
            }
    }
    EXPECT_EQ(programTypesSeen.size(), std::size(kProgramEffects)) << "a program effect type no factory patch holds";
    EXPECT_EQ(patchTypesSeen.size(), std::size(kPatchEffects)) << "a patch effect type no factory patch holds";
}
