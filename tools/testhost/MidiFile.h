#pragma once
// Reads a standard MIDI file (format 0 or 1) into timed channel messages,
// following its tempo changes. Every length and count in the file is checked
// against the data; a malformed file fails with an error text.
#include "tools/testhost/VstHost.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vk::host {

bool parseMidiFile(const std::vector<uint8_t>& data, std::vector<TimedMessage>& out, std::string* error = nullptr);
bool readMidiFile(const std::string& path, std::vector<TimedMessage>& out, std::string* error = nullptr);

} // namespace vk::host
