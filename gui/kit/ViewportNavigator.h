#pragma once
// The framework's scrolling container with a listener list, and a navigator
// over it: a thumbnail of the viewed component with the visible area drawn
// as a red rectangle that the user drags to scroll.
//
// The list lives in a subclass of the framework's viewport (whose own
// notifications it overrides): listeners hear, last added first, when the
// viewed component is replaced (before the visible area is worked out
// again) and when the visible area changes. The viewport owns the list, not
// the listeners, and frees it without telling them: a navigator must be
// detached or destroyed before its viewport goes.
//
// The navigator refreshes its thumbnail once, 500 ms after the last resize
// or attachment (the time read from the editor's millisecond clock), and at
// once when the viewed component itself is resized; the thumbnail is
// rendered at the navigator's size, never at the content's full size. It
// does nothing while the viewed component has no width or height. Message
// thread only.
#include "platform/Clock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace vk::gui {

class Viewport;

class ViewportListener {
public:
    virtual ~ViewportListener() = default;
    virtual void viewedComponentChanged(Viewport&, juce::Component* /*newViewedComponent*/) {}
    // The new visible area in the viewed component's coordinates.
    virtual void visibleAreaChanged(Viewport&, int /*x*/, int /*y*/, int /*width*/, int /*height*/) {}
};

class Viewport : public juce::Viewport {
public:
    explicit Viewport(const juce::String& componentName = {});
    ~Viewport() override;

    // The list is made at the first add; a listener already in it is not
    // added again.
    void addListener(ViewportListener* listener);
    void removeListener(ViewportListener* listener);
    bool hasListenerList() const { return listeners_ != nullptr; }
    int listenerCount() const { return listeners_ != nullptr ? static_cast<int>(listeners_->size()) : 0; }

    // The framework calls these from setViewedComponent (before it works out
    // the visible area again) and from its visible-area update; a subclass
    // that overrides them calls these.
    void viewedComponentChanged(juce::Component* newViewedComponent) override;
    void visibleAreaChanged(const juce::Rectangle<int>& newVisibleArea) override;

private:
    template <class Call> void callListeners(Call&& call);

    std::unique_ptr<std::vector<ViewportListener*>> listeners_;
};

class ViewportNavigator : public juce::Component,
                          public ViewportListener,
                          public juce::ComponentListener,
                          private juce::Timer {
public:
    static constexpr int kRefreshDelayMs = 500;
    static constexpr juce::uint32 kRectangleColour = 0xffff0000;
    static constexpr float kRectangleAlpha = 0.55f;
    static constexpr float kRectangleThickness = 2.0f;

    // Reads "now" from `clock` (not owned; it outlives the navigator).
    explicit ViewportNavigator(const platform::MillisecondClock& clock = platform::systemMillisecondClock());
    ~ViewportNavigator() override;

    // Detaches from the previous viewport and attaches to this one (or to
    // none); a change refreshes the thumbnail 500 ms later.
    void setViewport(Viewport* viewport);
    Viewport* getViewport() const { return viewport_; }

    // The thumbnail, at the navigator's size (empty until the first
    // refresh), and the visible area as fractions of the content's size.
    const juce::Image& getSnapshot() const { return snapshot_; }
    juce::Rectangle<float> getVisibleRect() const { return visibleRect_; }
    bool isDragging() const { return dragAnchor_.x >= 0.0f; }

    // The one-shot refresh: tests advance the clock and call it themselves.
    bool isRefreshPending() const { return refreshDue_ >= 0; }
    void refreshTimerFired() { timerCallback(); }

    void updateSnapshot();
    void updateVisibleRect();

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

    void viewedComponentChanged(Viewport& viewport, juce::Component* newViewedComponent) override;
    void visibleAreaChanged(Viewport& viewport, int x, int y, int width, int height) override;
    void componentMovedOrResized(juce::Component& component, bool wasMoved, bool wasResized) override;
    void componentBeingDeleted(juce::Component& component) override;

private:
    void timerCallback() override;
    void scheduleRefresh();
    // The viewed component when it has a width and a height, else null.
    juce::Component* measurableContent() const;
    bool isInsideRectangle(juce::Point<float> p) const;
    void updateCursor(juce::Point<float> p);

    const platform::MillisecondClock& clock_;
    Viewport* viewport_ = nullptr;
    juce::Component* watchedContent_ = nullptr; // the viewed component at attachment, listened to
    juce::Image snapshot_;
    juce::Rectangle<float> visibleRect_;
    juce::Point<float> dragAnchor_{-1.0f, -1.0f};
    juce::Point<float> pressPoint_;
    int64_t refreshDue_ = -1;
};

} // namespace vk::gui
