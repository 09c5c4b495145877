#pragma once
// The tiers of the lane code that the comparison tests run, and what a test
// says about a tier it could not run here, so that a run's log tells which
// code was compared and which never ran:
//
//   for (const bool avx2 : {false, true}) {
//       if (avx2 && !laneTierRuns(LaneTier::Avx2))
//           continue;                      // a line in the output says why
//       ...
//   }
//   VK_SKIP_UNLESS_LANE_TIER(LaneTier::Avx2); // a test of that tier alone
//
// A tier that does not run prints "[ NOT RUN  ] Suite.Test: <tier> not
// compared: <reason>" once per test and tier, and records the tier in the
// test's property "lane_tiers_not_run" (the XML report).
#include "engine/dsp/GatherLanes.h"

#include <gtest/gtest.h>

#include <iostream>
#include <set>
#include <string>
#include <utility>

namespace vk::test {

enum class LaneTier { Sse2Pairs, Avx2 };

inline const char* laneTierName(LaneTier tier)
{
    switch (tier) {
    case LaneTier::Sse2Pairs:
        return "SSE2 pairs";
    case LaneTier::Avx2:
        return "AVX2";
    }
    return "?";
}

// Why the tier does not run in this process; empty when it runs.
inline std::string laneTierMissing(LaneTier tier)
{
    switch (tier) {
    case LaneTier::Sse2Pairs:
        return {};
    case LaneTier::Avx2:
        return dsp::kGatherLanesAvailable ? std::string() : "the processor has no AVX2";
    }
    return {};
}

// Says, once per test and tier, that the tier was not compared and why.
inline void reportLaneTierNotRun(LaneTier tier, const std::string& reason)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "";
    static std::set<std::pair<std::string, LaneTier>> reported;
    static std::string tiersOfTest;
    static std::string lastTest;
    if (!reported.insert({name, tier}).second)
        return;
    if (name != lastTest) {
        lastTest = name;
        tiersOfTest.clear();
    }
    tiersOfTest += (tiersOfTest.empty() ? "" : ", ") + std::string(laneTierName(tier));
    std::cout << "[ NOT RUN  ] " << name << ": " << laneTierName(tier) << " not compared: " << reason << std::endl;
    if (test != nullptr)
        ::testing::Test::RecordProperty("lane_tiers_not_run", tiersOfTest);
}

// Whether the tier runs here; when it does not, reports it (above).
inline bool laneTierRuns(LaneTier tier)
{
    const std::string missing = laneTierMissing(tier);
    if (missing.empty())
        return true;
    reportLaneTierNotRun(tier, missing);
    return false;
}

} // namespace vk::test

// In a test of one tier alone: skips the test, with the reason, where the
// tier does not run.
#define VK_SKIP_UNLESS_LANE_TIER(tier)                                                                                 \
    do {                                                                                                               \
        const std::string vkLaneTierMissing = ::vk::test::laneTierMissing(tier);                                       \
        if (!vkLaneTierMissing.empty())                                                                                \
            GTEST_SKIP() << ::vk::test::laneTierName(tier) << " not run: " << vkLaneTierMissing;                       \
    } while (false)
