/*
 * Brings up JUCE's GUI support once for the whole test binary and lets tests pump messages on
 * their own thread.
 */
#include "tests/plugin/support/JuceTestEnvironment.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <memory>

namespace vk::test {

namespace {

class JuceEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        juce::initialiseJuce_GUI();
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }
    void TearDown() override { juce::shutdownJuce_GUI(); }
};

// Registered during static initialisation, before any test runs; Google Test owns and deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new JuceEnvironment);

} // namespace

void runMessageLoop(int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

} // namespace vk::test
