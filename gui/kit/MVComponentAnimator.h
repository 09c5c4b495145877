#pragma once
// Moves components smoothly to new bounds in 20 ms steps: each movement
// takes 1000 ms of the editor's clock, eased by its start and end speeds,
// and ends early when its rounded bounds reach the destination. A second
// request for a component already moving restarts its movement from where
// it is. The listener hears once when the last movement has ended (also
// when that one ended because its component was deleted).
#include "gui/kit/EditorEnvironment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace vk::gui {

class MVComponentAnimatorListener {
public:
    virtual ~MVComponentAnimatorListener() = default;
    virtual void animationFinished() = 0;
};

class MVComponentAnimator final : public juce::Timer {
public:
    static constexpr int kTickMs = 20;
    static constexpr int kDurationMs = 1000;

    // Reads "now" from the environment's clock (not owned; it outlives the
    // animator).
    explicit MVComponentAnimator(const EditorEnvironment& environment);
    // Stops the timer; the listener is not told.
    ~MVComponentAnimator() override;

    void animateComponent(juce::Component* component, juce::Rectangle<int> finalBounds, double startSpeed,
                          double endSpeed);
    void setListener(MVComponentAnimatorListener* newListener) { listener = newListener; }
    bool isAnimating() const { return !tasks.empty(); }

    void timerCallback() override;

private:
    struct Movement {
        juce::Component::SafePointer<juce::Component> component;
        juce::Rectangle<int> destination;
        int msElapsed = 0;
        int msTotal = kDurationMs;
        double startSpeed = 0, midSpeed = 0, endSpeed = 0, lastProgress = 0;
        double left = 0, top = 0, right = 0, bottom = 0;
        // One step of `elapsed` ms; true when the movement has ended.
        bool step(int elapsed);
    };

    const EditorEnvironment& environment;
    std::vector<std::unique_ptr<Movement>> tasks;
    int64_t lastTime = 0;
    MVComponentAnimatorListener* listener = nullptr;
};

} // namespace vk::gui
