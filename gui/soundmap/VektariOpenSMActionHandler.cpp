#include "soundmap/VektariOpenSMActionHandler.h"

namespace vk::soundmap {

VektariOpenSMActionHandler::~VektariOpenSMActionHandler() = default;

void VektariOpenSMActionHandler::toggleSoundMap(presets::VektariMultiFilterManager&, plugin::VektariAudioFilter&) {}

void VektariOpenSMActionHandler::showPreset(std::string_view) {}

void VektariOpenSMActionHandler::closeSoundMapWindow() {}

} // namespace vk::soundmap
