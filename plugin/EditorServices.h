#pragma once
// What the processor asks of an open editor. The product editor implements
// this; until it exists the processor's placeholder editor does, and tests use
// a recording fake. All calls come on the message thread except
// notifyParameterChanged, which may come from any thread and must only post.
// A chunk read on another thread (host state, map builder) does not call the
// editor: it leaves one refresh request per layer (and one for the global
// values), which the processor's idle tick runs here.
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

    // Posts a parameter or GUI-id value for delivery on the message thread.
    virtual void notifyParameterChanged(int id, float value) = 0;
    // Takes ownership of a display payload (id 0: Galaxy reports).
    virtual void postGuiMessage(int id, std::unique_ptr<GuiMessagePayload> payload) = 0;
    // Shows a module's reported value in the value bubble when it follows it.
    virtual void showModuleValue(int part, int moduleSlot, int parameterWord, int unitCode,
                                 float displayValue) = 0;
    // Writes the processor's display page from the editor's current page.
    virtual void storeEditorPage() = 0;
    // Re-reads the per-layer values after a program was loaded into `layer`.
    virtual void refreshLayerParameters(int layer) = 0;
    // Re-reads the global values after a patch was loaded.
    virtual void refreshGlobalParameters() = 0;
};

} // namespace vk::plugin
