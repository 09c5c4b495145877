#pragma once
// Declares a test that drives our code from more than one thread (the host's
// parameter thread, audio threads of one or two instances, workers, the
// framework's message thread) against another. Such a test carries the
// CTest label "threads", and tools/sanitize.sh runs it under ThreadSanitizer
// (ctest -L threads): vk_add_test (tests/CMakeLists.txt) finds these
// declarations in the test target's sources after each build (each on a line
// of its own). Otherwise they are TEST, TEST_F and TEST_P.
#include <gtest/gtest.h>

#define VK_THREAD_TEST(suite, name) TEST(suite, name)
#define VK_THREAD_TEST_F(fixture, name) TEST_F(fixture, name)
#define VK_THREAD_TEST_P(fixture, name) TEST_P(fixture, name)
