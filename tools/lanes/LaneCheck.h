#pragma once
// The table of the engine's lane code (engine/dsp/LaneCode.txt), read as
// rules, and every function that the engine builds for a tier of vector
// lanes checked against it (vk_lane_check, run by ctest).
//
// A row names a source file by its path from the repository root, a tier, a
// function the file defines for that tier, and the test that compares what
// the function makes with the one-at-a-time code's ("Suite.Name"). A
// function is built for a tier where an attribute list on its definition
// names one of the tier's spellings (AVX2: `VK_GATHER_TARGET` or
// `target("avx2")`); one that is also `always_inline` is a piece of its
// caller and needs no row. Every such function needs a row, every row its
// function and a test of that name under tests/.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vk::lanes {

struct LaneRow {
    std::string file, tier, function, test;
    int line = 0; // in the table's file
};

struct LaneTable {
    std::vector<LaneRow> rows;
    std::vector<std::string> errors; // lines that are not rows
};

// One row a line: file, tier, function and test, separated by blanks; '#'
// starts a comment; blank lines are skipped.
LaneTable readLaneTable(std::string_view text);

// A tier and the words in an attribute list that build a function for it.
struct LaneTier {
    std::string name;
    std::vector<std::string> spellings;
};
// The tiers the engine has (AVX2).
const std::vector<LaneTier>& laneTiers();

struct LaneFunction {
    std::string file, tier, function;
    int line = 0;
};

// The functions of one source (its path `file`) built for a tier, each named
// once per tier however many overloads it has. Comments and preprocessor
// lines are left out.
std::vector<LaneFunction> findLaneFunctions(const std::string& file, std::string_view source,
                                            const std::vector<LaneTier>& tiers);

// The tests ("Suite.Name") one test source defines.
std::vector<std::string> findTests(std::string_view source);

struct LaneReport {
    std::vector<std::string> failures; // "file:line: what is wrong"
    int functions = 0;
};

// The functions and tests found against the table.
LaneReport checkLanes(const LaneTable& table, const std::vector<LaneFunction>& functions,
                      const std::vector<std::string>& tests);

// The tree under root: the functions of engine/, the tests of tests/.
LaneReport checkTree(const std::filesystem::path& root, const LaneTable& table);

} // namespace vk::lanes
