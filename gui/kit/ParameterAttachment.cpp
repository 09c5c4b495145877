#include "gui/kit/ParameterAttachment.h"

#include <utility>

namespace vk::gui {

ParameterAttachment::ParameterAttachment(MVGuiInterface* bus, MVParameterListener& listener, int id)
    : bus_(bus),
      listener_(&listener),
      id_(id)
{}

ParameterAttachment::ParameterAttachment(ParameterAttachment&& other) noexcept
    : bus_(other.bus_),
      listener_(other.listener_),
      id_(other.id_),
      attached_(std::exchange(other.attached_, false)),
      inGesture_(std::exchange(other.inGesture_, false))
{}

void ParameterAttachment::attach()
{
    if (attached_ || bus_ == nullptr || id_ < 0)
        return;
    bus_->addParameterListener(id_, listener_);
    attached_ = true;
}

void ParameterAttachment::hold(int newId)
{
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
    bus_->removeParameterListener(id_, listener_);
    attached_ = false;
}

void ParameterAttachment::setValue(float value) const
{
    if (canWrite())
        bus_->setParameter(ParameterGesture::Set, id_, value);
}

void ParameterAttachment::beginGesture()
{
    if (inGesture_ || !canWrite())
        return;
    inGesture_ = true;
    bus_->setParameter(ParameterGesture::Begin, id_, 0.0f);
}

void ParameterAttachment::endGesture(float value)
{
    if (!inGesture_)
        return;
    inGesture_ = false;
    bus_->setParameter(ParameterGesture::End, id_, value);
}

void setParameterValue(MVGuiInterface* bus, int id, float value)
{
    if (bus != nullptr)
        bus->setParameter(ParameterGesture::Set, id, value);
}

ParameterAttachments::ParameterAttachments(MVGuiInterface* bus, MVParameterListener& listener)
    : bus_(bus),
      listener_(&listener)
{}

void ParameterAttachments::attach(int id)
{
    attachments_.emplace_back(bus_, *listener_, id).attach();
}

} // namespace vk::gui
