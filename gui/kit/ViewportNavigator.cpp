/*
 * Shows a small picture of a viewport's content with a rectangle over the visible part, and
 * scrolls the viewport when that rectangle is dragged. Viewport passes the framework's change
 * hooks on to its listeners; the navigator is one of them and also watches the viewport and its
 * content as components. A drag only sets the view position: the rectangle follows when the
 * viewport reports its new visible area. The rectangle is kept as fractions of the content, so it
 * fits any navigator size. Most changes renew the picture after a delay, through scheduleRefresh
 * and the timer, but a resized content renews it at once.
 */
#include "gui/kit/ViewportNavigator.h"

#include <algorithm>

namespace vk::gui {

// ---- The viewport's listener list ----------------------------------------------

Viewport::Viewport(const juce::String& componentName)
    : juce::Viewport(componentName)
{}

Viewport::~Viewport() = default; // the listeners are not told

void Viewport::addListener(ViewportListener* listener)
{
    if (listener == nullptr)
        return;
    // The list exists only after the first addition, so the other methods must cope with a null
    // pointer.
    if (listeners_ == nullptr)
        listeners_ = std::make_unique<std::vector<ViewportListener*>>();
    // A listener added twice is kept once, so it hears each event once and a single removal is
    // enough.
    if (std::find(listeners_->begin(), listeners_->end(), listener) == listeners_->end())
        listeners_->push_back(listener);
}

void Viewport::removeListener(ViewportListener* listener)
{
    if (listeners_ != nullptr)
        listeners_->erase(std::remove(listeners_->begin(), listeners_->end(), listener), listeners_->end());
}

// If the last of three listeners removes itself and the second, the size drops to 1, index 1 is
// skipped and index 0 is still called. A listener merely added during the walk lands behind the
// index and first hears the next event.
template <class Call> void Viewport::callListeners(Call&& call)
{
    if (listeners_ == nullptr)
        return;
    // Last added first; a listener that removes itself (or another) meanwhile
    // only shortens the walk.
    for (size_t i = listeners_->size(); i-- > 0;)
        if (i < listeners_->size())
            call(*(*listeners_)[i]);
}

void Viewport::viewedComponentChanged(juce::Component* newViewedComponent)
{
    juce::Viewport::viewedComponentChanged(newViewedComponent);
    callListeners([&](ViewportListener& l) { l.viewedComponentChanged(*this, newViewedComponent); });
}

void Viewport::visibleAreaChanged(const juce::Rectangle<int>& area)
{
    juce::Viewport::visibleAreaChanged(area);
    callListeners([&](ViewportListener& l) {
        l.visibleAreaChanged(*this, area.getX(), area.getY(), area.getWidth(), area.getHeight());
    });
}

// ---- The navigator ----------------------------------------------------------------

ViewportNavigator::ViewportNavigator(const platform::MillisecondClock& clock)
    : clock_(clock)
{
    setOpaque(true);
}

ViewportNavigator::~ViewportNavigator()
{
    stopTimer();
    refreshDue_ = -1;
    // Takes this object off the listener lists of the viewport and its content, which would
    // otherwise keep a dangling pointer.
    setViewport(nullptr);
    snapshot_ = {};
}

// The viewport is not owned and its deletion does not clear viewport_, so it must outlive the
// navigator or be detached first with null. Passing the same viewport again re-registers
// everything and picks up its present content, but asks for no refresh.
void ViewportNavigator::setViewport(Viewport* viewport)
{
    const bool changed = viewport != viewport_;
    if (viewport_ != nullptr) {
        if (watchedContent_ != nullptr)
            watchedContent_->removeComponentListener(this);
        viewport_->removeComponentListener(this);
        viewport_->removeListener(this);
    }
    watchedContent_ = nullptr;
    viewport_ = viewport;
    if (viewport_ != nullptr) {
        watchedContent_ = viewport_->getViewedComponent();
        if (watchedContent_ != nullptr)
            watchedContent_->addComponentListener(this);
        viewport_->addComponentListener(this);
        viewport_->addListener(this);
    }
    // A negative anchor means no drag; one in progress ends here, because its fractions belonged
    // to the former content.
    dragAnchor_ = {-1.0f, -1.0f};
    if (changed)
        scheduleRefresh();
}

// Returns null for content with no area as well, so callers may divide by its width and height.
juce::Component* ViewportNavigator::measurableContent() const
{
    juce::Component* content = viewport_ != nullptr ? viewport_->getViewedComponent() : nullptr;
    return content != nullptr && content->getWidth() > 0 && content->getHeight() > 0 ? content : nullptr;
}

void ViewportNavigator::updateSnapshot()
{
    juce::Component* content = measurableContent();
    // The former picture stays when there is nothing to render or no room for it.
    if (content == nullptr || getWidth() <= 0 || getHeight() <= 0)
        return;
    // Rendered at the navigator's size: the content may be thousands of
    // pixels wide (the map at its largest zoom) and is only drawn this small.
    const float scale = std::max(static_cast<float>(getWidth()) / static_cast<float>(content->getWidth()),
                                 static_cast<float>(getHeight()) / static_cast<float>(content->getHeight()));
    // The larger ratio gives enough pixels in both directions: content of 4000 x 1000 in a
    // navigator of 200 x 100 takes 0.1, not 0.05, and paint squeezes the 400 x 100 image to fit.
    // Small content is never rendered above its own size.
    snapshot_ = content->createComponentSnapshot(content->getLocalBounds(), false, std::min(scale, 1.0f));
}

void ViewportNavigator::updateVisibleRect()
{
    juce::Component* content = measurableContent();
    if (content == nullptr)
        return;
    const juce::Rectangle<int> area = viewport_->getViewArea();
    const float cw = static_cast<float>(content->getWidth());
    const float ch = static_cast<float>(content->getHeight());
    // With content 2000 wide, a view 400 wide at x 500 gives x 0.25 and width 0.2.
    visibleRect_ = {static_cast<float>(area.getX()) / cw, static_cast<float>(area.getY()) / ch,
                    static_cast<float>(area.getWidth()) / cw, static_cast<float>(area.getHeight()) / ch};
}

void ViewportNavigator::paint(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    // The component is declared opaque, so its area has to be filled even before the first picture
    // exists.
    if (snapshot_.getWidth() > 0)
        g.drawImage(snapshot_, juce::Rectangle<float>(0.0f, 0.0f, w, h), juce::RectanglePlacement::stretchToFit);
    else
        g.fillAll(juce::Colour(0xff000000));
    if (viewport_ == nullptr)
        return;
    g.setColour(juce::Colour(kRectangleColour).withAlpha(kRectangleAlpha));
    g.drawRect(juce::Rectangle<float>(w * visibleRect_.getX(), h * visibleRect_.getY(), w * visibleRect_.getWidth(),
                                      h * visibleRect_.getHeight()),
               kRectangleThickness);
}

void ViewportNavigator::scheduleRefresh()
{
    // Each call moves the due time back and restarts the timer, so a burst of changes leads to one
    // refresh after the last of them.
    refreshDue_ = clock_.milliseconds() + kRefreshDelayMs;
    startTimer(kRefreshDelayMs);
}

void ViewportNavigator::timerCallback()
{
    // A negative due time means that nothing is pending.
    if (refreshDue_ < 0) {
        stopTimer();
        return;
    }
    const int64_t now = clock_.milliseconds();
    if (now < refreshDue_) {
        // The framework's timer ran ahead of the editor's clock.
        startTimer(static_cast<int>(std::max<int64_t>(1, refreshDue_ - now)));
        return;
    }
    // The framework's timer repeats until stopped, so it is ended before the one refresh is
    // carried out.
    stopTimer();
    refreshDue_ = -1;
    updateSnapshot();
    updateVisibleRect();
    repaint();
}

void ViewportNavigator::resized()
{
    // Until the delayed refresh, paint stretches the former picture to the new size.
    scheduleRefresh();
}

void ViewportNavigator::viewedComponentChanged(Viewport&, juce::Component*)
{
    scheduleRefresh();
}

void ViewportNavigator::visibleAreaChanged(Viewport&, int, int, int, int)
{
    // Scrolling leaves the content's picture as it is, so only the rectangle is worked out again.
    // This is also the step that moves the rectangle during a drag.
    updateVisibleRect();
    repaint();
}

void ViewportNavigator::componentMovedOrResized(juce::Component& component, bool, bool wasResized)
{
    // Plain moves are ignored: a viewport scrolls by moving its content, and each step would
    // otherwise render the picture again.
    if (!wasResized || viewport_ == nullptr)
        return;
    if (&component == viewport_) {
        updateVisibleRect();
        repaint();
    } else if (&component == viewport_->getViewedComponent()) {
        // A zoom of the content: the thumbnail follows at once.
        updateSnapshot();
        updateVisibleRect();
        repaint();
    }
}

void ViewportNavigator::componentBeingDeleted(juce::Component& component)
{
    // Forgets the content so that setViewport does not later call into a deleted component.
    if (&component == watchedContent_) {
        component.removeComponentListener(this);
        watchedContent_ = nullptr;
    }
}

bool ViewportNavigator::isInsideRectangle(juce::Point<float> p) const
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    const auto& r = visibleRect_;
    // `p` is in the navigator's pixels, and all four edges count as inside.
    return w * r.getX() <= p.x && p.x <= w * r.getX() + w * r.getWidth() && h * r.getY() <= p.y
           && p.y <= h * r.getY() + h * r.getHeight();
}

void ViewportNavigator::updateCursor(juce::Point<float> p)
{
    const bool hand = viewport_ != nullptr && isInsideRectangle(p);
    setMouseCursor(hand ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
}

void ViewportNavigator::mouseMove(const juce::MouseEvent& e)
{
    updateCursor(e.position);
}

void ViewportNavigator::mouseDown(const juce::MouseEvent& e)
{
    // A press outside the rectangle starts no drag and does not move the view.
    if (!e.mods.isLeftButtonDown() || measurableContent() == nullptr || !isInsideRectangle(e.position))
        return;
    dragAnchor_ = visibleRect_.getPosition();
    pressPoint_ = e.position;
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
}

void ViewportNavigator::mouseDrag(const juce::MouseEvent& e)
{
    juce::Component* content = measurableContent();
    if (dragAnchor_.x < 0.0f || content == nullptr || getWidth() <= 0 || getHeight() <= 0 || !e.mods.isLeftButtonDown())
        return;
    // Measured from the press point rather than the last step, so rounding does not add up. With
    // anchor 0.25, navigator width 200 and a move of 30 pixels the result is 0.4; a rectangle 0.2
    // wide stops at 0.8. The outer max comes last, so 0 wins if the rectangle is wider than the
    // content.
    const float nx
        = std::max(0.0f, std::min(dragAnchor_.x + (e.position.x - pressPoint_.x) / static_cast<float>(getWidth()),
                                  1.0f - visibleRect_.getWidth()));
    const float ny
        = std::max(0.0f, std::min(dragAnchor_.y + (e.position.y - pressPoint_.y) / static_cast<float>(getHeight()),
                                  1.0f - visibleRect_.getHeight()));
    viewport_->setViewPosition(static_cast<int>(static_cast<float>(content->getWidth()) * nx),
                               static_cast<int>(static_cast<float>(content->getHeight()) * ny));
}

void ViewportNavigator::mouseUp(const juce::MouseEvent& e)
{
    // Clears the anchor, so later drag events do nothing until a new press inside the rectangle.
    dragAnchor_ = {-1.0f, -1.0f};
    updateCursor(e.position);
}

} // namespace vk::gui
