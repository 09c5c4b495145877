/*
 * Drives components through the framework's own mouse and key entry points, using a peer that
 * stores bounds and repaint requests where a native window would act on them. The constructor puts
 * the window on the desktop, and that makes the framework ask createNewPeer for the peer. Mouse
 * calls convert the target's point to window coordinates, advance time_ and go through send, which
 * adds the buttons held in buttons_. press sets buttons_ and release clears it, so dragTo drags
 * only between the two. Repaint areas gather in one list shared by window and peer until
 * takeRepaintOf empties it.
 */
#include "tests/gui/support/HeadlessWindow.h"

#include <X11/Xlib.h>

#include <algorithm>
#undef KeyPress // an X event type, and the framework's key class

namespace vk::test {

namespace {

// The X root window when there is a display: where the framework may set
// this peer's mouse cursor without an error. 0 without a display.
unsigned long cursorWindow()
{
    // Looked up once per process. The display is closed again because only the window's id is
    // kept.
    static const unsigned long root = [] {
        Display* d = XOpenDisplay(nullptr);
        if (d == nullptr)
            return 0ul;
        const unsigned long window = DefaultRootWindow(d);
        XCloseDisplay(d);
        return window;
    }();
    return root;
}

class HeadlessPeer final : public juce::ComponentPeer {
public:
    // `repaints` is the window's list, held by reference, so it must outlive the peer.
    HeadlessPeer(juce::Component& component, int styleFlags, std::vector<juce::Rectangle<int>>& repaints)
        : juce::ComponentPeer(component, styleFlags),
          repaints_(repaints)
    {}

    void* getNativeHandle() const override { return reinterpret_cast<void*>(cursorWindow()); }
    void setVisible(bool) override {}
    void setTitle(const juce::String&) override {}
    void setBounds(const juce::Rectangle<int>& bounds, bool) override { bounds_ = bounds; }
    juce::Rectangle<int> getBounds() const override { return bounds_; }
    juce::Point<float> localToGlobal(juce::Point<float> p) override { return p + bounds_.getPosition().toFloat(); }
    juce::Point<float> globalToLocal(juce::Point<float> p) override { return p - bounds_.getPosition().toFloat(); }
    using juce::ComponentPeer::globalToLocal;
    using juce::ComponentPeer::localToGlobal;
    void setMinimised(bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen(bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon(const juce::Image&) override {}
    // The point is relative to the peer, so the bounds are moved to the origin before the test.
    bool contains(juce::Point<int> p, bool) const override { return bounds_.withZeroOrigin().contains(p); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop(bool) override { return true; }
    void toFront(bool) override {}
    void toBehind(juce::ComponentPeer*) override {}
    // The framework gives a component the keyboard focus only while its peer reports being
    // focused, and grabFocus does nothing here.
    bool isFocused() const override { return true; }
    void grabFocus() override {}
    void textInputRequired(juce::Point<int>, juce::TextInputTarget&) override {}
    void repaint(const juce::Rectangle<int>& area) override { repaints_.push_back(area); }
    void performAnyPendingRepaintsNow() override {}
    void setAlpha(float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return {"Software Renderer"}; }

private:
    juce::Rectangle<int> bounds_;
    std::vector<juce::Rectangle<int>>& repaints_;
};

} // namespace

HeadlessWindow::HeadlessWindow(juce::Component& content)
    : content_(content)
{
    addAndMakeVisible(content_);
    // Sized before going on the desktop, so the peer starts with the content's size.
    setBounds(0, 0, content_.getWidth(), content_.getHeight());
    setVisible(true);
    addToDesktop(0);
}

HeadlessWindow::~HeadlessWindow()
{
    // Deletes the peer while the repaint list it refers to still exists. The content belongs to
    // the caller and is only detached.
    removeFromDesktop();
    removeChildComponent(&content_);
}

void HeadlessWindow::resized()
{
    content_.setBounds(getLocalBounds());
}

void HeadlessWindow::childBoundsChanged(juce::Component* child)
{
    // This ends after one round: setSize leads to resized, which gives the content the size it
    // already has, and unchanged bounds send no further notice.
    if (child == &content_)
        setSize(content_.getWidth(), content_.getHeight());
}

juce::ComponentPeer* HeadlessWindow::createNewPeer(int styleFlags, void*)
{
    return new HeadlessPeer(*this, styleFlags, repaints_);
}

// A request counts if it overlaps the component at all, so a repaint of a parent's area over it
// counts too. The whole list is then cleared: asking about a second component straight afterwards
// gives false.
bool HeadlessWindow::takeRepaintOf(juce::Component& component)
{
    const juce::Rectangle<int> area = getLocalArea(&component, component.getLocalBounds());
    const bool asked = std::any_of(repaints_.begin(), repaints_.end(),
                                   [&area](const juce::Rectangle<int>& r) { return r.intersects(area); });
    repaints_.clear();
    return asked;
}

juce::Point<float> HeadlessWindow::inWindow(juce::Component& target, juce::Point<int> where)
{
    return getLocalPoint(&target, where).toFloat();
}

void HeadlessWindow::send(juce::Point<float> where, juce::ModifierKeys mods)
{
    // Buttons named in `mods` are replaced by those held: shift plus right button goes out as
    // plain shift until press has set buttons_.
    const auto all = mods.withoutMouseButtons().withFlags(buttons_.getRawFlags());
    juce::ModifierKeys::currentModifiers = all;
    if (auto* peer = getPeer())
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, where, all,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               time_);
}

void HeadlessWindow::moveTo(juce::Component& target, juce::Point<int> where, juce::ModifierKeys mods)
{
    time_ += 10;
    send(inWindow(target, where), mods);
}

// Sends a move without the new button, then the same point with it down, which the framework sees
// as a mouse down. After a click whose down came at time T, the release ends at T+20, so the next
// down comes at T+80 with `sameClick` and at T+1030 without.
void HeadlessWindow::press(juce::Component& target, juce::Point<int> where, juce::ModifierKeys mods, bool sameClick)
{
    // Past the double-click time, unless this press belongs to the last click.
    time_ += sameClick ? 50 : 1000;
    const auto at = inWindow(target, where);
    send(at, mods);
    buttons_ = mods.isAnyMouseButtonDown() ? mods.withOnlyMouseButtons()
                                           : juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
    time_ += 10;
    send(at, mods);
}

// Starts from the pointer's last position: from x 10 to x 50 in 4 steps gives 20, 30, 40, 50. The
// end point is converted once, so it stays put if the target moves during the drag.
void HeadlessWindow::dragTo(juce::Component& target, juce::Point<int> where, int steps, juce::ModifierKeys mods)
{
    auto* peer = getPeer();
    if (peer == nullptr || steps < 1)
        return;
    const auto from
        = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition() - getScreenPosition().toFloat();
    const auto to = inWindow(target, where);
    for (int i = 1; i <= steps; ++i) {
        time_ += 10;
        send(from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps)), mods);
    }
}

// The first event still has the button down, so the pointer arrives as a drag. The second, at the
// same point without buttons, is the mouse up.
void HeadlessWindow::release(juce::Component& target, juce::Point<int> where, juce::ModifierKeys mods)
{
    const auto at = inWindow(target, where);
    time_ += 10;
    send(at, mods);
    buttons_ = {};
    time_ += 10;
    send(at, mods);
}

void HeadlessWindow::click(juce::Component& target, juce::Point<int> where, juce::ModifierKeys mods)
{
    press(target, where, mods);
    release(target, where, mods);
}

void HeadlessWindow::wheel(juce::Component& target, juce::Point<int> where, float deltaX, float deltaY,
                           juce::ModifierKeys mods)
{
    // Puts the pointer over the target first, and sets the current modifiers, which
    // handleMouseWheel has no argument for.
    moveTo(target, where, mods);
    juce::MouseWheelDetails details{};
    details.deltaX = deltaX;
    details.deltaY = deltaY;
    details.isReversed = false;
    details.isSmooth = false;
    details.isInertial = false;
    time_ += 10;
    if (auto* peer = getPeer())
        peer->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, inWindow(target, where), time_, details);
}

// False when nothing used the key, and also without a peer.
bool HeadlessWindow::key(const juce::KeyPress& key)
{
    auto* peer = getPeer();
    return peer != nullptr && peer->handleKeyPress(key);
}

} // namespace vk::test
