#pragma once
// A top-level window without a native window: components placed in it are on
// the framework's desktop through a peer of our own, so synthetic mouse and
// key input takes the framework's whole path (hit testing, mouse listeners,
// enter and exit, drags, click counting, modifiers), as input from the
// window system would, and paints come from snapshots.
//
// With an X display, the framework sets mouse cursors on it (on the root
// window, for this peer); without one it cannot, so a test that moves the
// mouse over a component with its own cursor (text editors, dragging hands)
// needs a display (tools/test.sh provides one).
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <vector>

namespace vk::test {

class HeadlessWindow final : public juce::Component {
public:
    // Puts the window on the desktop at (0, 0) with `content` filling it.
    explicit HeadlessWindow(juce::Component& content);
    ~HeadlessWindow() override;

    // Input at `where` in `target`'s coordinates (target: the content or
    // any component inside it). The left button unless `mods` names another
    // (rightButtonModifier...); `mods` adds keys held (shift, command...). Each press starts a new click unless
    // `sameClick` (then a press right after a release counts as a double click).
    void press(juce::Component& target, juce::Point<int> where, juce::ModifierKeys mods = {}, bool sameClick = false);
    // Moves with the button down, in `steps` equal moves.
    void dragTo(juce::Component& target, juce::Point<int> where, int steps = 1, juce::ModifierKeys mods = {});
    void release(juce::Component& target, juce::Point<int> where, juce::ModifierKeys mods = {});
    void click(juce::Component& target, juce::Point<int> where, juce::ModifierKeys mods = {});
    // Moves without a button (hover, enter and exit).
    void moveTo(juce::Component& target, juce::Point<int> where, juce::ModifierKeys mods = {});
    // A mouse wheel turn: deltaY > 0 is away from the user.
    void wheel(juce::Component& target, juce::Point<int> where, float deltaX, float deltaY,
               juce::ModifierKeys mods = {});
    // A key press delivered to the component with the keyboard focus.
    bool key(const juce::KeyPress& key);

    juce::Component& content() { return content_; }

    // Whether anything asked to repaint an area over `component` since the
    // last call; forgets every repaint asked so far.
    bool takeRepaintOf(juce::Component& component);

    void resized() override;
    // The window follows the content's size, as a host's window does.
    void childBoundsChanged(juce::Component* child) override;

protected:
    juce::ComponentPeer* createNewPeer(int styleFlags, void* nativeWindow) override;

private:
    void send(juce::Point<float> where, juce::ModifierKeys mods);
    juce::Point<float> inWindow(juce::Component& target, juce::Point<int> where);

    juce::Component& content_;
    juce::ModifierKeys buttons_;
    int64_t time_ = 1000;
    std::vector<juce::Rectangle<int>> repaints_;
};

} // namespace vk::test
