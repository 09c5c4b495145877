/*
 * Stands in for the editor by appending each call's arguments to public lists, or bumping a
 * counter, for a test to read afterwards. Nothing here resets them, so counts run on from one
 * phase of a test to the next.
 */
#pragma once
// A fake editor that records what the processor asks of it.
#include "plugin/EditorServices.h"

#include <mutex>
#include <vector>

namespace vk::test {

class RecordingEditorServices final : public vk::plugin::EditorServices {
public:
    struct Notification {
        int id;
        float value;
    };
    struct ModuleValue {
        int part, slot, word, unit;
        float value;
    };

    void notifyParameterChanged(int id, float value) override
    {
        // The mutex guards notifications alone; a test reading that list while another thread may
        // still notify must hold it too.
        std::lock_guard<std::mutex> lock(mutex);
        notifications.push_back({id, value});
    }
    void postGuiMessage(int id, std::unique_ptr<vk::plugin::GuiMessagePayload> payload) override
    {
        // Both lists grow together, so payloads[i] belongs to guiMessageIds[i]. This object takes
        // ownership of the payload.
        guiMessageIds.push_back(id);
        payloads.push_back(std::move(payload));
    }
    void showModuleValue(int part, int slot, int word, int unit, float value) override
    {
        moduleValues.push_back({part, slot, word, unit, value});
    }
    void storeEditorPage() override { ++pageStores; }
    void refreshLayerParameters(int layer) override { refreshedLayers.push_back(layer); }
    void refreshGlobalParameters() override { ++globalRefreshes; }
    void idleTick() override { ++idleTicks; }

    std::mutex mutex;
    std::vector<Notification> notifications;
    std::vector<int> guiMessageIds;
    std::vector<std::unique_ptr<vk::plugin::GuiMessagePayload>> payloads;
    std::vector<ModuleValue> moduleValues;
    int pageStores = 0;
    std::vector<int> refreshedLayers;
    int globalRefreshes = 0;
    int idleTicks = 0;
};

} // namespace vk::test
