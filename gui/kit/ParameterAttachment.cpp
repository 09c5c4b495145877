/*
 * Ties one parameter id to one registration on the bus and turns a control's press, changes and
 * release into writes. Bus values arrive in parameterChanged and go to a plain listener or to a
 * view, while edits leave through write, which names this object as the writer. Three separate
 * flags steer this: held blocks incoming values, pressed lets a change open a gesture, and
 * inGesture pairs each end with its begin.
 */
#include "gui/kit/ParameterAttachment.h"

namespace vk::gui {

ParameterAttachment::ParameterAttachment(MVGuiInterface* bus, MVParameterListener& listener, int id)
    : bus_(bus),
      listener_(&listener),
      id_(id)
{}

ParameterAttachment::ParameterAttachment(MVGuiInterface* bus, ParameterView& view, int id)
    : bus_(bus),
      listener_(nullptr),
      view_(&view),
      id_(id)
{}

ParameterAttachment::ParameterAttachment(MVGuiInterface* bus, int id)
    : bus_(bus),
      listener_(nullptr),
      id_(id)
{}

void ParameterAttachment::attach()
{
    if (attached_ || bus_ == nullptr || id_ < 0 || (listener_ == nullptr && view_ == nullptr))
        return;
    bus_->addParameterListener(id_, this);
    attached_ = true;
}

void ParameterAttachment::hold(int newId)
{
    // Must come before the id changes: detach unregisters with id_, so the old id has to be still
    // in place.
    detach();
    id_ = newId;
}

void ParameterAttachment::attachTo(int newId)
{
    hold(newId);
    attach();
}

void ParameterAttachment::detach()
{
    if (!attached_)
        return;
    bus_->removeParameterListener(id_, this);
    attached_ = false;
}

void ParameterAttachment::parameterChanged(int id, float value)
{
    // Without a view the listener cannot be null here, as attach registers nothing when both are
    // missing.
    if (view_ == nullptr) {
        listener_->parameterChanged(id, value);
        return;
    }
    if (isHeld() && !view_->followsWhileHeld())
        return;
    if (value < 0.0f && view_->readsBack())
        value = bus_->getParameter(id_);
    view_->showParameterValue(value);
}

void ParameterAttachment::showCurrentValue()
{
    if (bus_ != nullptr && id_ >= 0 && view_ != nullptr)
        view_->showParameterValue(bus_->getParameter(id_));
}

void ParameterAttachment::write(ParameterGesture gesture, float value) const
{
    if (canWrite())
        bus_->setParameter(gesture, id_, value, this);
}

void ParameterAttachment::setValue(float value) const
{
    write(ParameterGesture::Set, value);
}

void ParameterAttachment::beginGesture()
{
    if (inGesture_ || !canWrite())
        return;
    // Set before the write, so that a call coming back in during it finds the gesture open and
    // sends no second begin.
    inGesture_ = true;
    write(ParameterGesture::Begin, 0.0f);
}

void ParameterAttachment::endGesture(float value)
{
    if (!inGesture_)
        return;
    inGesture_ = false;
    write(ParameterGesture::End, value);
}

void ParameterAttachment::controlPressed(bool beginNow)
{
    pressed_ = true;
    if (beginNow)
        beginGesture();
}

void ParameterAttachment::controlChanged(float value)
{
    // A press with beginNow false, changes to 0.3 and 0.4 and a release at 0.4 send Begin 0, Set
    // 0.3, Set 0.4, End 0.4; a release without a change sends nothing.
    if (pressed_)
        beginGesture(); // nothing when the press began it
    setValue(value);
}

void ParameterAttachment::controlReleased(float value)
{
    pressed_ = false;
    endGesture(value);
}

ParameterAttachments::ParameterAttachments(MVGuiInterface* bus, MVParameterListener& listener)
    : bus_(bus),
      listener_(&listener)
{}

ParameterAttachment& ParameterAttachments::add(int id)
{
    // Each attachment has its own allocation because the bus keeps its address: when the vector
    // grows, only the pointers move.
    return *attachments_.emplace_back(std::make_unique<ParameterAttachment>(bus_, *listener_, id));
}

void ParameterAttachments::attach(int id)
{
    add(id).attach();
}

void ParameterAttachments::hold(int id)
{
    add(id);
}

void ParameterAttachments::setValue(int id, float value)
{
    // The first match writes and ends the search, so an id added twice is still written once.
    for (const auto& a : attachments_)
        if (a->id() == id) {
            a->setValue(value);
            return;
        }
}

} // namespace vk::gui
