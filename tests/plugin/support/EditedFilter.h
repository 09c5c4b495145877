#pragma once
// The product processor with a recording editor standing in for an open
// editor.
#include "plugin/VektariAudioFilter.h"
#include "tests/plugin/support/RecordingEditorServices.h"

namespace vk::test {

class EditedFilter : public vk::plugin::VektariAudioFilter {
public:
    vk::plugin::EditorServices* activeEditorServices() override { return editorOpen ? &recorder : nullptr; }
    bool editorOpen = true;
    RecordingEditorServices recorder;
};

} // namespace vk::test
