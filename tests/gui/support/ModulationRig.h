#pragma once
// The modulation pages' tests: pages built on the real editor's bus through
// a recording interface (RecordingGui.h), placed on top of the editor for
// synthetic input, and what a test needs to look at them.
#include "tests/gui/support/RecordingGui.h"
#include "tests/gui/support/WidgetFixture.h"

#include <cmath>
#include <memory>
#include <vector>

namespace vk::test {

class ModulationRig : public WidgetFixture {
protected:
    ~ModulationRig() override
    {
        // The pages unregister through the recorder: they go first.
        while (!pages.empty())
            pages.pop_back();
    }

    // Builds a page (args after the interface) at `bounds` on the editor.
    template <typename Page, typename... Args> Page& build(juce::Rectangle<int> bounds, Args&&... args)
    {
        auto page = std::make_unique<Page>(static_cast<MVGuiInterface*>(&gui), std::forward<Args>(args)...);
        Page& p = *page;
        ed().addAndMakeVisible(p);
        p.setBounds(bounds);
        pages.push_back(std::move(page));
        return p;
    }

    // A value as the editor sets it (the echo reaches the pages once the
    // posted messages are delivered).
    void set(int id, float value)
    {
        ed().setParameter(ParameterGesture::Set, id, value);
        deliverPostedMessages();
    }

    RecordingGui gui{ed()};

private:
    std::vector<std::unique_ptr<juce::Component>> pages;
};

// The alpha of a pixel of a snapshot.
inline int alphaAt(const juce::Image& image, int x, int y)
{
    return static_cast<int>(argbAt(image, x, y) >> 24);
}

// The corners of a path, in order.
inline std::vector<juce::Point<float>> cornersOf(const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it(path); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.emplace_back(it.x1, it.y1);
    return points;
}

} // namespace vk::test
