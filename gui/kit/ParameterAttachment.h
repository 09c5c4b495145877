#pragma once
// A listener's registration with the parameter bus for one id, and the
// bound widget that keeps one.
//
// ParameterAttachment holds the id (negative: none) and registers its
// listener for it on attach(); it unregisters on detach(), before it follows
// another id (attachTo) and when it goes. Without a bus or with a negative id
// it holds the id and registers nothing. Registration is explicit, so that a
// widget takes its place among the id's listeners (the order in which the bus
// calls them) where its constructor attaches, not where the member is made.
// The bus outlives its attachments: the editor owns every widget it hands
// the bus to, and its messenger goes last. One attachment per (id, listener)
// pair: the bus removes every registration of a pair at once.
//
// It is also the widget's one way to write its id: setValue alone for a
// switch, a button or a combo box; beginGesture on the press, setValue for
// each value on the way and endGesture with the final value on the release
// for a knob, a slider or a lever. The attachment pairs them: an end goes out
// only after its begin, once. Without a bus or without an id nothing is
// written.
//
// ParameterAttachments: several ids of one listener, attached in the order
// they are added, all detached when it goes.
//
// setParameterValue: the set alone of an id that the writer holds no single
// attachment for (a panel that writes several ids, the editor's own
// controls).
//
// BoundWidget: a widget that shows one id through its attachment (knobs,
// switches, LCD keys, combo boxes, LEDs, radio groups, the value bubble);
// tests and the learn code ask it its id through the attachment.
//
// Message thread only.
#include "gui/kit/MVGuiInterface.h"

#include <vector>

namespace vk::gui {

class ParameterAttachment {
public:
    ParameterAttachment(MVGuiInterface* bus, MVParameterListener& listener, int id = -1);
    ~ParameterAttachment() { detach(); }
    // Takes over the other's registration (the pair stays registered).
    ParameterAttachment(ParameterAttachment&& other) noexcept;
    ParameterAttachment& operator=(ParameterAttachment&&) = delete;
    ParameterAttachment(const ParameterAttachment&) = delete;
    ParameterAttachment& operator=(const ParameterAttachment&) = delete;

    // Registers the listener for the id held, after the id's other
    // listeners; nothing when attached already, without a bus or without id.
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

    // Writes the value of the id held, as a set gesture.
    void setValue(float value) const;
    // Opens a change of the id held (value 0); nothing while one is open.
    void beginGesture();
    // Closes the open change with the final value; nothing when none is open.
    void endGesture(float value);
    bool isInGesture() const { return inGesture_; }

private:
    bool canWrite() const { return bus_ != nullptr && id_ >= 0; }

    MVGuiInterface* bus_;
    MVParameterListener* listener_;
    int id_;
    bool attached_ = false;
    bool inGesture_ = false;
};

class ParameterAttachments {
public:
    ParameterAttachments(MVGuiInterface* bus, MVParameterListener& listener);

    // Holds `id` and attaches to it.
    void attach(int id);
    // Detaches every id and forgets them.
    void clear() { attachments_.clear(); }
    int size() const { return static_cast<int>(attachments_.size()); }

private:
    MVGuiInterface* bus_;
    MVParameterListener* listener_;
    std::vector<ParameterAttachment> attachments_;
};

void setParameterValue(MVGuiInterface* bus, int id, float value);

class BoundWidget {
public:
    const ParameterAttachment& parameterAttachment() const { return binding; }
    int getParameterId() const { return binding.id(); }

protected:
    BoundWidget(MVGuiInterface* bus, MVParameterListener& listener, int id)
        : binding(bus, listener, id)
    {}
    ~BoundWidget() = default;

    ParameterAttachment binding;
};

} // namespace vk::gui
