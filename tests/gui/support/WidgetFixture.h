#pragma once
// The rig of the kit's widget tests (WidgetRig.h) with widgets put in their
// own size and, on demand, the widget gallery where the front panel goes.
#include "tests/gui/support/WidgetGallery.h"
#include "tests/gui/support/WidgetRig.h"

#include <memory>

namespace vk::test {

class WidgetFixture : public WidgetRig {
protected:
    // What opening the editor posted (the processor publishing its values)
    // is delivered before the test starts listening.
    WidgetFixture() { deliverPostedMessages(); }
    ~WidgetFixture() override { gallery_.reset(); }

    // Puts a widget made elsewhere on top of the editor at (x, y), in its own
    // size or in the one given.
    template <typename W> W& put(std::unique_ptr<W> widget, int x, int y)
    {
        const juce::Rectangle<int> bounds(x, y, widget->getWidth(), widget->getHeight());
        return adopt(std::move(widget), bounds);
    }
    template <typename W> W& put(std::unique_ptr<W> widget, int x, int y, int w, int h)
    {
        return adopt(std::move(widget), {x, y, w, h});
    }

    // The gallery where the front panel goes (its stand-in hidden).
    WidgetGallery& gallery()
    {
        if (gallery_ == nullptr) {
            gallery_ = std::make_unique<WidgetGallery>(ed(), filter());
            ed().controlPanel().setVisible(false);
            gallery_->setBounds(ed().controlPanel().getBounds());
            ed().addAndMakeVisible(*gallery_);
        }
        return *gallery_;
    }

private:
    std::unique_ptr<WidgetGallery> gallery_;
};

} // namespace vk::test
