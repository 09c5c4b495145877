#pragma once
// The program model's word-stream interfaces over the framework's streams.
// Unlike a plain byte reader, a cut word and a refused write are reported
// (non-zero), so a damaged payload never passes as zeros and a full disk
// never passes as success.
#include "engine/program/PresetStreams.h"

#include <juce_core/juce_core.h>

namespace vk::presets {

class MVPresetInputStream final : public vk::PresetInputStream {
public:
    explicit MVPresetInputStream(juce::InputStream* s)
        : s_(s)
    {}

    // 0 and the little-endian word; -1 and 0 when fewer than two bytes remain
    // (the remaining byte is consumed).
    int readShort(int16_t& v) override;
    bool isExhausted() override { return s_->isExhausted(); }
    int readExactly(uint8_t* buffer, int count) override;
    void skip(int count) override;

private:
    juce::InputStream* s_;
};

class MVPresetOutputStream final : public vk::PresetOutputStream {
public:
    explicit MVPresetOutputStream(juce::OutputStream* s)
        : s_(s)
    {}

    int writeShort(int16_t v) override;
    int write(const uint8_t* buffer, int count) override;

private:
    juce::OutputStream* s_;
};

} // namespace vk::presets
