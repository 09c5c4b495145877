#pragma once
// A control's attachment to one parameter of the bus, and the bound widget
// that keeps one.
//
// ParameterAttachment holds the id (negative: none) and registers for it on
// its listener's behalf on attach(); it unregisters on detach(), before it follows
// another id (attachTo) and when it goes. Without a bus or with a negative id
// it holds the id and registers nothing. Registration is explicit, so that a
// widget takes its place among the id's listeners (the order in which the bus
// calls them) where its constructor attaches, not where the member is made.
// The bus outlives its attachments: the editor owns every widget it hands
// the bus to, and its messenger goes last.
//
// The attachment is what the bus calls for the id: it passes each value on
// to its listener, except the values of its own writes (the bus hands
// the writer's registration nothing of the id while the write runs).
// A widget's attachment takes the values back for its ParameterView: it
// drops them while the widget says the mouse holds it (setHeld) unless the
// view follows while held, answers "read it back" (a negative
// value: what a mapper sends when it cannot tell the value) by reading the
// id when the view asks for that, and has the view show the value, which
// the view does without writing it.
//
// It is also the one way to write the id. A switch, a button or a combo box
// writes a set alone (setValue). A control held by the mouse (a knob, a
// slider, a lever) reports its press, each change and its release, and the
// attachment makes the change gesture of them: the begin on the press (or,
// for a control that begins late, at the first change while held), a set
// per change, the end with the final value on the release; a change while
// not held is a set alone. An end goes out only after its begin, once.
// Without a bus or without an id nothing is written.
//
// ParameterAttachments: several ids of one listener (a panel, a graph that
// a drag moves on two ids), each attached or only held for writing, in the
// order they are added, all detached when it goes.
//
// ParameterView: how a widget shows a value of its id.
//
// BoundWidget: a widget that shows one id through its attachment (knobs,
// switches, LCD keys, combo boxes, LEDs, radio groups, the value bubble);
// tests and the learn code ask it its id through the attachment.
//
// Message thread only.
#include "gui/kit/MVGuiInterface.h"

#include <memory>
#include <vector>

namespace vk::gui {

class ParameterView {
public:
    // Shows `value` of the id; writes nothing.
    virtual void showParameterValue(float value) = 0;
    // Whether values apply while the control is held.
    virtual bool followsWhileHeld() const { return false; }
    // Whether a negative value makes the attachment read the id and show
    // that instead.
    virtual bool readsBack() const { return true; }

protected:
    ~ParameterView() = default;
};

class ParameterAttachment final : private MVParameterListener {
public:
    ParameterAttachment(MVGuiInterface* bus, MVParameterListener& listener, int id = -1);
    ParameterAttachment(MVGuiInterface* bus, ParameterView& view, int id = -1);
    // Writes `id` and hears nothing: it never attaches.
    ParameterAttachment(MVGuiInterface* bus, int id);
    ~ParameterAttachment() { detach(); }
    // The bus holds its address while attached.
    ParameterAttachment(ParameterAttachment&&) = delete;
    ParameterAttachment& operator=(ParameterAttachment&&) = delete;
    ParameterAttachment(const ParameterAttachment&) = delete;
    ParameterAttachment& operator=(const ParameterAttachment&) = delete;

    // Registers for the id held, after the id's other listeners; nothing
    // when attached already, without a bus, id or listener.
    void attach();
    // Detaches and holds `newId`, not attached.
    void hold(int newId);
    // Detaches, holds `newId` and attaches to it.
    void attachTo(int newId);
    // Unregisters when attached; the id stays held.
    void detach();

    int id() const { return id_; }
    bool isAttached() const { return attached_; }
    MVGuiInterface* bus() const { return bus_; }

    // Writes the value of the id held, as a set alone.
    void setValue(float value) const;

    // A held control's edit: see above. `beginNow`: the press opens the
    // change; otherwise its first change does.
    void controlPressed(bool beginNow);
    void controlChanged(float value);
    void controlReleased(float value);
    bool isControlPressed() const { return pressed_; }
    // Whether the mouse holds the control (from its press, a learn press
    // too, to its release): values wait meanwhile. Writes nothing.
    void setHeld(bool held) { held_ = held; }
    bool isHeld() const { return held_; }

    // Has the view show the id's current value; nothing without a bus, an
    // id or a view.
    void showCurrentValue();

    // The change gesture itself: the begin (value 0; nothing while one is
    // open) and the end with the final value (nothing when none is open).
    void beginGesture();
    void endGesture(float value);
    bool isInGesture() const { return inGesture_; }

private:
    bool canWrite() const { return bus_ != nullptr && id_ >= 0; }
    void write(ParameterGesture gesture, float value) const;
    void parameterChanged(int id, float value) override;

    MVGuiInterface* bus_;
    MVParameterListener* listener_;
    ParameterView* view_ = nullptr;
    int id_;
    bool attached_ = false;
    bool inGesture_ = false;
    bool pressed_ = false;
    bool held_ = false;
};

class ParameterAttachments {
public:
    ParameterAttachments(MVGuiInterface* bus, MVParameterListener& listener);

    // Holds `id` and attaches to it.
    void attach(int id);
    // Holds `id` for writing only: the listener does not hear it.
    void hold(int id);
    // Writes the value of a held id as a set alone; nothing for an id not
    // held.
    void setValue(int id, float value);
    // Detaches every id and forgets them.
    void clear() { attachments_.clear(); }
    int size() const { return static_cast<int>(attachments_.size()); }

private:
    ParameterAttachment& add(int id);

    MVGuiInterface* bus_;
    MVParameterListener* listener_;
    std::vector<std::unique_ptr<ParameterAttachment>> attachments_;
};

class BoundWidget {
public:
    const ParameterAttachment& parameterAttachment() const { return binding; }
    int getParameterId() const { return binding.id(); }

protected:
    BoundWidget(MVGuiInterface* bus, ParameterView& view, int id)
        : binding(bus, view, id)
    {}
    ~BoundWidget() = default;

    ParameterAttachment binding;
};

} // namespace vk::gui
