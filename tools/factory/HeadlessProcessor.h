#pragma once
// The product processor without a host: initialised on the calling thread
// (which must be JUCE's message thread), prepared at a fixed rate and
// playing. Settings go through the host-parameter path by slot; presets
// through the processor's own chunk handlers.
#include "plugin/VektariAudioFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace vk::factory {

class HeadlessProcessor {
public:
    static constexpr int kBlockSize = 256;

    explicit HeadlessProcessor(double sampleRate = 48000.0);
    ~HeadlessProcessor();

    plugin::VektariAudioFilter& filter() { return *filter_; }
    double sampleRate() const { return sampleRate_; }

    // One host block of kBlockSize frames; appends the channels that are
    // given.
    void process(const juce::MidiBuffer& midi = {}, std::vector<float>* left = nullptr,
                 std::vector<float>* right = nullptr);
    // `blocks` blocks without MIDI.
    void run(int blocks, std::vector<float>* left = nullptr, std::vector<float>* right = nullptr);

    // The slot whose short name is `name`, -1 when none is; -2 when several
    // slots answer it (ambiguous). Names of effect controls follow the type
    // selected at the moment.
    int findSlot(const juce::String& name);
    // Sets a slot as a host would.
    void setSlot(int index, float value);

    // Reads every slot back from the program model into the table's cache.
    // The table starts with 0 cached for every slot, and the containers
    // store the cache: without this, a slot that no setting touched would
    // be saved as 0 (a patch without sound: volume 0).
    void refreshCachedValues();

    // The live sound's containers and their reads (layer 1 upper, 2 lower).
    juce::MemoryBlock programChunk(int layer);
    juce::MemoryBlock multiChunk();
    bool readProgramChunk(int layer, const juce::MemoryBlock& data);
    bool readMultiChunk(const juce::MemoryBlock& data);

private:
    double sampleRate_;
    std::unique_ptr<plugin::VektariAudioFilter> filter_;
};

} // namespace vk::factory
