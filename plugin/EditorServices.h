#pragma once
// What the processor asks of an open editor. The product editor implements
// this; until it exists the processor's placeholder editor does, and tests use
// a recording fake. Every call comes on the message thread, and only while the
// editor is the processor's open editor: values from other threads wait in
// the processor's mailbox until its idle tick hands them over, and a chunk
// read on another thread (host state, map builder) leaves one refresh request
// per layer (and one for the global values), which the idle tick runs here.
#include <cstdint>
#include <memory>
#include <vector>

namespace vk::plugin {

// The Galaxy modulator's orbit points for the editor (values: x1, y1, x2, y2
// per point; header: layer, point count).
struct GuiMessagePayload {
    int32_t valueCount = 0;
    int32_t kind = 0;
    std::vector<float> values;
    int32_t header[2] = {0, 0};
};

class EditorServices {
public:
    virtual ~EditorServices() = default;

    // A parameter or GUI-id value changed (ids 0-1020).
    virtual void notifyParameterChanged(int id, float value) = 0;
    // Takes ownership of a display payload (id 0: Galaxy reports).
    virtual void postGuiMessage(int id, std::unique_ptr<GuiMessagePayload> payload) = 0;
    // Shows a module's reported value in the value bubble when it follows it.
    virtual void showModuleValue(int part, int moduleSlot, int parameterWord, int unitCode, float displayValue) = 0;
    // Writes the processor's display page from the editor's current page.
    virtual void storeEditorPage() = 0;
    // Re-reads the per-layer values after a program was loaded into `layer`.
    virtual void refreshLayerParameters(int layer) = 0;
    // Re-reads the global values after a patch was loaded.
    virtual void refreshGlobalParameters() = 0;
    // Every idle tick while this editor is shown, after the values waiting
    // for it were handed over: the editor's own housekeeping.
    virtual void idleTick() = 0;
};

} // namespace vk::plugin
