#pragma once
// Every widget class of the kit's skins and LCD widgets in one panel of the
// front panel's size, bound through an editor's interface: the skins at
// their places of the front panel's table (its single-id controls, its LED
// rows with their button groups, its unbound buttons) over the front
// panel's artwork, and the LCD widgets, tool keys and indicators in the
// keyboard's place. Tests put it where the front panel goes, drive it and
// keep its snapshot for review.
#include "gui/kit/MVButtons.h"
#include "gui/kit/MVGuiInterface.h"
#include "gui/kit/MVPanel.h"

#include "plugin/ProcessorServices.h"

#include <memory>
#include <vector>

namespace vk::test {

class WidgetGallery final : public gui::MVPanel {
public:
    WidgetGallery(MVGuiInterface& gui, plugin::ProcessorServices& processor);
    ~WidgetGallery() override;

    // The first child bound to `id` (in the order they were added), or null.
    juce::Component* findBound(int id) const;
    // The child whose class is `className` (the first one), or null.
    juce::Component* findClass(const juce::String& className) const;
    // The class names of every child, in order.
    std::vector<juce::String> classNames() const;

    void paint(juce::Graphics& g) override;

private:
    struct Entry {
        juce::String className;
        int id;
        std::unique_ptr<juce::Component> component;
    };
    juce::Component& add(const juce::String& className, int id, std::unique_ptr<juce::Component> component,
                         juce::Rectangle<int> bounds);

    std::vector<Entry> entries_;
    // The groups go before their buttons.
    std::vector<std::unique_ptr<gui::MVButtonGroup>> groups_;
    juce::Rectangle<int> lcdArea_;
};

} // namespace vk::test
