#pragma once
// The editor's face: every text of the plug-in (the editor, its dialogs, the
// Sound Map window) is drawn with Roboto Condensed, regular and bold, carried
// in the plug-in as binary data (read at build time from Debian's
// fonts-roboto-unhinted, Apache License 2.0), so the pixels do not depend on
// the fonts of the machine. A condensed face, so that the fixed labels fit the
// boxes the layout gives them at their sizes (tests/gui/editor/TextFitTest.cpp).
#include <juce_graphics/juce_graphics.h>

namespace vk::gui {

// The carried face's family name.
inline constexpr const char* kEditorFaceName = "Roboto Condensed";

// The regular or the bold typeface, made from the carried data on the first
// call and kept for the process.
juce::Typeface::Ptr editorTypeface(bool bold);

} // namespace vk::gui
