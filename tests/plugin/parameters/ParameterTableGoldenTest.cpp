// The whole parameter table of a fresh processor against the golden text
// file (written by hand, independently of this code): every slot's names,
// reference count and the texts of 0, 0.5 and 1.0, then the rows of the
// upper pre effect for each effect type and of patch effect 1 for each
// patch-effect type. Each differing line is printed with what was expected.
#include "plugin/VektariAudioFilter.h"
#include "plugin/parameters/ParameterIndex.h"
#include "plugin/parameters/ParameterMapper.h"
#include "plugin/parameters/ParameterMapping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace vk::plugin;

namespace {

std::string row(ParameterMapping& table, int index)
{
    ParameterMapper* m = table.mapperAt(index);
    if (m == nullptr)
        return std::to_string(index) + "\t(empty slot)";
    std::string s = std::to_string(index) + "\t" + table.getShortName(index).toStdString() + "\t"
                    + table.getLongName(index).toStdString() + "\t" + std::to_string(m->referenceCount());
    for (float x : {0.0f, 0.5f, 1.0f})
        s += "\t" + m->getValueText(index, x).toStdString();
    return s;
}

std::string heading(const char* pattern, int type, const char* name, double value)
{
    char text[160];
    std::snprintf(text, sizeof text, pattern, type, name, value);
    return text;
}

// The table as the golden file lays it out: every slot as built, then the
// rows of each program-effect type (upper pre effect) and of each
// patch-effect type (patch effect 1).
std::vector<std::string> parameterTableText(ParameterMapping& table)
{
    std::vector<std::string> out{"# fresh processor: every slot"};
    for (int i = 0; i < ParameterSlotCount; ++i)
        out.push_back(row(table, i));

    const char* programTypes[] = {"Chorus/Flanger", "Distortion", "Param EQ", "Phaser", "Ring Mod"};
    for (int t = 1; t <= 5; ++t) {
        const float v = (static_cast<float>(t) + 0.5f) / 6.0f;
        table.setValue(249, v);
        out.push_back(heading("# program effect %d (%s): slot 249 set to %.6g, upper pre-effect slots", t,
                              programTypes[t - 1], static_cast<double>(v)));
        for (int i = 48; i <= 69; ++i)
            out.push_back(row(table, i));
        for (int i = 249; i <= 343; ++i)
            out.push_back(row(table, i));
    }
    const char* patchTypes[] = {"St. Chorus/Flanger", "St. Delay", "St. Fx Reverb", "St. Phaser"};
    for (int t = 1; t <= 4; ++t) {
        const float v = (static_cast<float>(t) + 0.5f) / 5.0f;
        table.setValue(979, v);
        out.push_back(heading("# patch effect %d (%s): slot 979 set to %.6g, patch effect 1 slots", t,
                              patchTypes[t - 1], static_cast<double>(v)));
        for (int i = 189; i <= 199; ++i)
            out.push_back(row(table, i));
        for (int i = 979; i <= 993; ++i)
            out.push_back(row(table, i));
    }
    return out;
}

std::vector<std::string> goldenLines()
{
    std::ifstream in(VK_GOLDEN_DIR "/parameter-table.txt");
    std::vector<std::string> lines;
    for (std::string s; std::getline(in, s);)
        lines.push_back(s);
    return lines;
}

} // namespace

TEST(ParameterTableGolden, FreshProcessorMatchesTheGoldenFile)
{
    const std::vector<std::string> expected = goldenLines();
    ASSERT_EQ(expected.size(), 1u + 1010 + 5 * 118 + 4 * 27) << "golden file missing or cut short";

    VektariAudioFilter f;
    ASSERT_TRUE(f.initialise());
    const std::vector<std::string> actual = parameterTableText(*f.getParameterTable());

    int differing = 0;
    const size_t n = std::max(expected.size(), actual.size());
    for (size_t i = 0; i < n; ++i) {
        const std::string e = i < expected.size() ? expected[i] : "(none)";
        const std::string a = i < actual.size() ? actual[i] : "(none)";
        if (e != a) {
            ++differing;
            ADD_FAILURE() << "line " << i + 1 << "\n  expected: " << e << "\n  actual:   " << a;
        }
    }
    EXPECT_EQ(differing, 0);
}
