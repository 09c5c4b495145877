/*
 * Eases components towards new bounds from a single timer. animateComponent creates or restarts a
 * movement; each tick steps every movement by the clock time since the last tick and drops those
 * that have ended, until none is left and the timer stops.
 */
#include "gui/kit/MVComponentAnimator.h"

#include <algorithm>

namespace vk::gui {

MVComponentAnimator::MVComponentAnimator(const EditorEnvironment& env)
    : environment(env)
{}

MVComponentAnimator::~MVComponentAnimator()
{
    stopTimer();
}

void MVComponentAnimator::animateComponent(juce::Component* component, juce::Rectangle<int> finalBounds,
                                           double startSpeed, double endSpeed)
{
    if (component == nullptr)
        return;
    Movement* movement = nullptr;
    for (auto it = tasks.rbegin(); it != tasks.rend() && movement == nullptr; ++it)
        if ((*it)->component.getComponent() == component)
            movement = it->get();
    if (movement == nullptr) {
        tasks.push_back(std::make_unique<Movement>());
        movement = tasks.back().get();
        movement->component = component;
    }
    movement->msElapsed = 0;
    movement->lastProgress = 0;
    movement->msTotal = kDurationMs;
    movement->destination = finalBounds;
    // Scales the speeds so that progress, (start + 2 mid + end) / 4 over both halves, ends at 1.
    // Speeds 0 and 0 give k = 2 and a slow start and end; 1 and 1 give k = 1, a steady pace.
    const double k = 4.0 / (startSpeed + endSpeed + 2.0);
    movement->startSpeed = std::max(0.0, startSpeed * k);
    movement->midSpeed = k;
    movement->endSpeed = std::max(0.0, endSpeed * k);
    const juce::Rectangle<int> now = component->getBounds();
    movement->left = now.getX();
    movement->top = now.getY();
    movement->right = now.getRight();
    movement->bottom = now.getBottom();
    // A running timer keeps its lastTime: resetting it would take time from movements already
    // under way.
    if (!isTimerRunning()) {
        lastTime = environment.now();
        startTimer(kTickMs);
    }
}

void MVComponentAnimator::timerCallback()
{
    const int64_t now = environment.now();
    if (lastTime == 0 || lastTime == now)
        lastTime = now;
    const int elapsed = static_cast<int>(std::clamp<int64_t>(now - lastTime, 0, kDurationMs));
    // Backwards, so that an erase does not shift entries still to be stepped.
    for (size_t i = tasks.size(); i-- > 0;)
        if (tasks[i]->step(elapsed))
            tasks.erase(tasks.begin() + static_cast<std::ptrdiff_t>(i));
    lastTime = now;
    if (tasks.empty()) {
        // Stopped before the listener is called, so that a movement started from the callback
        // finds the timer idle and restarts it.
        stopTimer();
        if (listener != nullptr)
            listener->animationFinished();
    }
}

bool MVComponentAnimator::Movement::step(int elapsed)
{
    juce::Component* target = component.getComponent();
    if (target == nullptr)
        return true;
    msElapsed += elapsed;
    const double t = static_cast<double>(msElapsed) / msTotal;
    if (t >= 0.0 && t < 1.0) {
        double p;
        if (t < 0.5)
            p = t * (startSpeed + t * (midSpeed - startSpeed));
        else
            p = 0.5 * (startSpeed + 0.5 * (midSpeed - startSpeed))
                + (t - 0.5) * (midSpeed + (t - 0.5) * (endSpeed - midSpeed));
        // The share of the way still left: progress from 0.2 to 0.6 gives 0.4 / 0.8 = 0.5, so an
        // edge going from 100 to 200 moves from 120 to 160.
        const double delta = lastProgress < 1.0 ? (p - lastProgress) / (1.0 - lastProgress) : 1.0;
        lastProgress = p;
        if (delta < 1.0) {
            left += (destination.getX() - left) * delta;
            top += (destination.getY() - top) * delta;
            right += (destination.getRight() - right) * delta;
            bottom += (destination.getBottom() - bottom) * delta;
            const juce::Rectangle<int> bounds(juce::roundToInt(left), juce::roundToInt(top),
                                              juce::roundToInt(right - left), juce::roundToInt(bottom - top));
            if (bounds != destination) {
                target->setBounds(bounds);
                return false;
            }
        }
    }
    target->setBounds(destination);
    return true;
}

} // namespace vk::gui
