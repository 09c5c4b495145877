/*
 * Drives the audio filter block by block in place of a host. The constructor prepares it and runs
 * a few blocks; after that, settings or preset chunks go in, and audio or chunks come out. Before
 * taking a chunk to save, call refreshCachedValues, since the containers store the table's cached
 * values.
 */
#include "tools/factory/HeadlessProcessor.h"

#include "plugin/parameters/ParameterMapping.h"

#include <mutex>

namespace vk::factory {

HeadlessProcessor::HeadlessProcessor(double sampleRate)
    : sampleRate_(sampleRate),
      filter_(std::make_unique<plugin::VektariAudioFilter>())
{
    filter_->initialise();
    // The block size announced here has to match the buffers that process hands over, which are
    // always kBlockSize frames.
    filter_->setRateAndBufferSizeDetails(sampleRate, kBlockSize);
    filter_->prepareToPlay(sampleRate, kBlockSize);
    // The first audio block starts the kernel and runs what the program
    // model and the start-up preset posted.
    run(4);
}

HeadlessProcessor::~HeadlessProcessor() = default;

void HeadlessProcessor::process(const juce::MidiBuffer& midi, std::vector<float>* left, std::vector<float>* right)
{
    juce::AudioBuffer<float> buffer(2, kBlockSize);
    // processBlock takes a buffer it may change, so the caller's events are copied.
    juce::MidiBuffer events(midi);
    filter_->processBlock(buffer, events);
    if (left != nullptr)
        left->insert(left->end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + kBlockSize);
    if (right != nullptr)
        right->insert(right->end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + kBlockSize);
}

void HeadlessProcessor::run(int blocks, std::vector<float>* left, std::vector<float>* right)
{
    // Output is appended block after block: 4 blocks add 1024 frames to each vector given.
    for (int b = 0; b < blocks; ++b)
        process({}, left, right);
}

int HeadlessProcessor::findSlot(const juce::String& name)
{
    plugin::ParameterMapping* table = filter_->getParameterTable();
    if (table == nullptr)
        return -1;
    std::lock_guard<std::recursive_mutex> lock(filter_->getModelLock());
    int found = -1;
    for (int i = 0; i < table->count(); ++i) {
        if (table->mapperAt(i) == nullptr || table->getShortName(i) != name)
            continue;
        // A second match ends the search. Both failure results are negative, so callers can test
        // for slot < 0.
        if (found >= 0)
            return -2;
        found = i;
    }
    return found;
}

void HeadlessProcessor::setSlot(int index, float value)
{
    // The index is passed on unchecked, so a negative result of findSlot must be caught before
    // this call.
    filter_->setParameterInternal(index, value);
}

void HeadlessProcessor::refreshCachedValues()
{
    plugin::ParameterMapping* table = filter_->getParameterTable();
    if (table == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> lock(filter_->getModelLock());
    for (int i = 0; i < table->count(); ++i)
        if (table->mapperAt(i) != nullptr)
            table->getValue(i); // caches a read-back of 0 or more
}

juce::MemoryBlock HeadlessProcessor::programChunk(int layer)
{
    juce::MemoryOutputStream out;
    filter_->writeProgramChunk(layer, out);
    return out.getMemoryBlock();
}

juce::MemoryBlock HeadlessProcessor::multiChunk()
{
    juce::MemoryOutputStream out;
    filter_->writeMultiChunk(out);
    return out.getMemoryBlock();
}

bool HeadlessProcessor::readProgramChunk(int layer, const juce::MemoryBlock& data)
{
    // The stream reads the caller's block in place, without a copy; it is gone before the call
    // returns.
    juce::MemoryInputStream in(data, false);
    return filter_->readProgramChunk(layer, in).wasOk();
}

bool HeadlessProcessor::readMultiChunk(const juce::MemoryBlock& data)
{
    juce::MemoryInputStream in(data, false);
    return filter_->readMultiChunk(in).wasOk();
}

} // namespace vk::factory
