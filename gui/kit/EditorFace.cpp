#include "gui/kit/EditorFace.h"

#include "EditorFaceData.h"

namespace vk::gui {

juce::Typeface::Ptr editorTypeface(bool bold)
{
    // Made once each; the framework copies the data into the typeface.
    static const juce::Typeface::Ptr regular = juce::Typeface::createSystemTypefaceFor(
        VkEditorFaceData::RobotoCondensedRegular_ttf, VkEditorFaceData::RobotoCondensedRegular_ttfSize);
    static const juce::Typeface::Ptr boldFace = juce::Typeface::createSystemTypefaceFor(
        VkEditorFaceData::RobotoCondensedBold_ttf, VkEditorFaceData::RobotoCondensedBold_ttfSize);
    return bold ? boldFace : regular;
}

} // namespace vk::gui
