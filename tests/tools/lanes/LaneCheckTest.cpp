// The lane table's checker on sources of its own: a file with two lane
// functions among helpers, comments and a lambda that are none, a tests'
// source, and tables with one fault at a time; the checker must name each
// fault and pass the whole table.
#include "tools/lanes/LaneCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vk::lanes;

namespace {

// Two functions built for AVX2 (one through the macro, in two overloads, one
// spelled out); the rest are not lane functions of their own.
const std::string kSource = R"src(#pragma once
#define VK_GATHER_TARGET gnu::target("avx2")
// A comment naming [[VK_GATHER_TARGET]] void commented(int);
/* [[VK_GATHER_TARGET]] void blockCommented(int); */
[[VK_GATHER_TARGET, gnu::always_inline]] inline void helper(const double& v) {}
template <int W> [[VK_GATHER_TARGET]] void runLanes(const double* const* group,
                                                    int lanes)
{
    auto step = [&](int t) __attribute__((target("avx2"))) { helper(t); };
    step(0);
}
[[VK_GATHER_TARGET]] void runLanes(float* x) {}
__attribute__((target("avx2"))) int spelledOut(int n) { return n; }
void plain(int n) {}
const char* text = "[[VK_GATHER_TARGET]] void inString(int)";
)src";

// The commented-out Lanes.Commented must not be found, and the table test below relies on that.
// The project's own VK_THREAD_TEST_F macro counts like TEST. Both give names of the form
// suite.test, the form the last column of a row uses.
const std::string kTests = R"(
TEST(Lanes, RunLanesMatchesOneAtATime) {}
// TEST(Lanes, Commented) {}
VK_THREAD_TEST_F(Fixture, SpelledOutMatches) {}
)";

const std::string kRows = "# file tier function test\n"
                          "engine/Lanes.cpp AVX2 runLanes Lanes.RunLanesMatchesOneAtATime\n"
                          "engine/Lanes.cpp AVX2 spelledOut Fixture.SpelledOutMatches  # spelled out\n";

// Only the table varies between calls. The source is always passed as engine/Lanes.cpp, so a row
// has to spell that path to match a function.
LaneReport check(const std::string& table)
{
    return checkLanes(readLaneTable(table), findLaneFunctions("engine/Lanes.cpp", kSource, laneTiers()),
                      findTests(kTests));
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& l : lines)
        all += l + "\n";
    return all;
}

} // namespace

TEST(LaneCheck, FindsTheFunctionsBuiltForATierAndNothingElse)
{
    const std::vector<LaneFunction> found = findLaneFunctions("engine/Lanes.cpp", kSource, laneTiers());
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].function, "runLanes");
    EXPECT_EQ(found[0].tier, "AVX2");
    EXPECT_EQ(found[0].line, 6);
    EXPECT_EQ(found[1].function, "spelledOut");
    EXPECT_EQ(found[1].line, 13);
    EXPECT_EQ(findTests(kTests),
              (std::vector<std::string>{"Lanes.RunLanesMatchesOneAtATime", "Fixture.SpelledOutMatches"}));
}

TEST(LaneCheck, PassesAWholeTable)
{
    const LaneReport report = check(kRows);
    EXPECT_TRUE(report.failures.empty()) << joined(report.failures);
    EXPECT_EQ(report.functions, 2);
}

TEST(LaneCheck, NamesEachFaultOfTheTable)
{
    struct Case {
        const char* what;
        std::string table;
        std::string failure;
    };
    const Case cases[] = {
        {"a function without a row", "engine/Lanes.cpp AVX2 runLanes Lanes.RunLanesMatchesOneAtATime\n",
         "engine/Lanes.cpp:13: spelledOut is built for AVX2 and has no row in the lane table"},
        {"a row without its function", kRows + "engine/Lanes.cpp AVX2 helper Lanes.RunLanesMatchesOneAtATime\n",
         "the lane table, line 4: engine/Lanes.cpp defines no AVX2 function helper"},
        {"a row in another tier",
         "engine/Lanes.cpp AVX2 runLanes Lanes.RunLanesMatchesOneAtATime\n"
         "engine/Lanes.cpp AVX512 spelledOut Fixture.SpelledOutMatches\n",
         "engine/Lanes.cpp:13: spelledOut is built for AVX2 and has no row"},
        {"a row naming no test", kRows + "engine/Lanes.cpp AVX2 runLanes Lanes.Commented\n",
         "the lane table, line 4: no test Lanes.Commented under tests/"},
        {"a row twice", kRows + "engine/Lanes.cpp AVX2 runLanes Lanes.RunLanesMatchesOneAtATime\n",
         "the lane table, line 4: runLanes has a row already"},
        {"a line that is not a row", kRows + "engine/Lanes.cpp AVX2 runLanes\n", "the lane table, line 4: not a row"},
    };
    // The expected text is searched for, not compared whole, because one wrong table may give
    // several failures. Some expected texts are also only the start of the message.
    for (const Case& c : cases) {
        const LaneReport report = check(c.table);
        EXPECT_NE(joined(report.failures).find(c.failure), std::string::npos) << c.what << ":\n"
                                                                              << joined(report.failures);
    }
}
