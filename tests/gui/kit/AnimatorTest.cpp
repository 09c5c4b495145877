// The component animator on a fake clock: the test advances the clock by
// 20 ms and runs the timer's tick itself.
#include "gui/kit/MVComponentAnimator.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace vk::test {
namespace {

struct CountingListener final : gui::MVComponentAnimatorListener {
    int finished = 0;
    void animationFinished() override { ++finished; }
};

// Counts the bounds changes it sees.
struct Moved final : juce::Component {
    int changes = 0;
    void moved() override { ++changes; }
};

class AnimatorTest : public ::testing::Test {
protected:
    AnimatorTest()
    {
        clock.now = 5000; // a clock started above 0
        environment.useClock(clock);
        animator.setListener(&listener);
        panel.setBounds(0, 64, 1014, 418);
        panel.changes = 0;
    }
    // Advances to `ms` after the start, a tick every 20 ms; the panel's y
    // at each tick.
    std::map<int, int> runTo(int ms)
    {
        std::map<int, int> ys;
        while (elapsed < ms && animator.isTimerRunning()) {
            elapsed += 20;
            clock.now += 20;
            animator.timerCallback();
            ys[elapsed] = panel.getY();
        }
        return ys;
    }

    platform::FakeMillisecondClock clock;
    gui::EditorEnvironment environment;
    gui::MVComponentAnimator animator{environment};
    CountingListener listener;
    Moved panel;
    int elapsed = 0;
};

TEST_F(AnimatorTest, EasedMoveEndsWhenTheRoundedBoundsArrive)
{
    animator.animateComponent(&panel, {0, 314, 1014, 418}, 0.0, 0.0);
    std::map<int, int> ys = runTo(2000);
    EXPECT_EQ(ys[240], 93);
    EXPECT_EQ(ys[500], 189);
    EXPECT_EQ(ys[740], 280);
    EXPECT_EQ(ys[960], 313);
    EXPECT_EQ(ys[980], 314);
    EXPECT_EQ(ys.rbegin()->first, 980); // that tick ended it
    EXPECT_FALSE(animator.isTimerRunning());
    EXPECT_EQ(listener.finished, 1);
    EXPECT_EQ(panel.getBounds(), juce::Rectangle<int>(0, 314, 1014, 418));
    // One bounds change per distinct y.
    std::set<int> distinct;
    for (const auto& [ms, y] : ys)
        if (y != 64)
            distinct.insert(y);
    EXPECT_EQ(panel.changes, static_cast<int>(distinct.size()));
}

TEST_F(AnimatorTest, ASecondMoveRestartsFromWhereTheComponentIs)
{
    animator.animateComponent(&panel, {0, 314, 1014, 418}, 0.0, 0.0);
    EXPECT_EQ(runTo(300)[300], 109);
    animator.animateComponent(&panel, {0, 314, 1014, 418}, 0.0, 0.0);
    std::map<int, int> ys = runTo(3000);
    EXPECT_EQ(ys.rbegin()->first, 1280);
    EXPECT_EQ(ys.rbegin()->second, 314);
    EXPECT_LT(ys[540], 314 - 100); // slow again at its new start
    EXPECT_EQ(listener.finished, 1);
}

TEST_F(AnimatorTest, ADeletedComponentEndsAtTheNextTick)
{
    auto doomed = std::make_unique<juce::Component>();
    doomed->setBounds(0, 0, 10, 10);
    animator.animateComponent(doomed.get(), {0, 100, 10, 10}, 0.0, 0.0);
    runTo(100);
    doomed.reset();
    EXPECT_EQ(listener.finished, 0);
    runTo(120);
    EXPECT_FALSE(animator.isTimerRunning());
    EXPECT_EQ(listener.finished, 1);
}

TEST_F(AnimatorTest, TwoComponentsTellTheListenerOnceTheLastHasEnded)
{
    juce::Component other;
    other.setBounds(0, 0, 10, 10);
    animator.animateComponent(&panel, {0, 314, 1014, 418}, 0.0, 0.0);
    runTo(500);
    animator.animateComponent(&other, {0, 50, 10, 10}, 0.0, 0.0);
    runTo(1000);
    EXPECT_EQ(panel.getY(), 314);
    EXPECT_EQ(listener.finished, 0);
    runTo(3000);
    EXPECT_EQ(other.getY(), 50);
    EXPECT_EQ(listener.finished, 1);
}

} // namespace
} // namespace vk::test
