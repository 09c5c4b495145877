#pragma once
// A kernel stand-in for controller-side tests: records every posted message
// and every hold-mode change, in order.
#include "engine/kernel/KernelPoster.h"

#include <utility>
#include <vector>

namespace vk::test {

class CapturingKernel final : public KernelPoster {
public:
    void postMessage(const KernelMessage& m) override { posted.push_back(m); }
    void setHoldMode(int partIndex, int mode) override { holds.emplace_back(partIndex, mode); }
    bool onAudioThread() const override { return audioThread; }
    void setMasterTune(float hz) override { tunes.push_back(masterTune = hz); }
    float getMasterTune() const override { return masterTune; }
    void setDetune(float x) override { detunes.push_back(detune = x); }
    float getDetune() const override { return detune; }

    // The valid words of message i.
    std::vector<uint16_t> words(size_t i) const
    {
        const KernelMessage& m = posted.at(i);
        return std::vector<uint16_t>(m.words.begin(), m.words.begin() + m.wordCount);
    }
    void clear()
    {
        posted.clear();
        holds.clear();
        tunes.clear();
        detunes.clear();
    }

    std::vector<KernelMessage> posted;
    std::vector<std::pair<int, int>> holds;
    bool audioThread = false; // what onAudioThread answers
    std::vector<float> tunes; // every master tune set, in order
    std::vector<float> detunes; // every detune set, in order
    float masterTune = 440.0f;
    float detune = 0.0f;
};

} // namespace vk::test
