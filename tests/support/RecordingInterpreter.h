#pragma once
// A stand-in command interpreter that records what ran and on which thread.
#include "engine/kernel/Kernel.h"

#include <mutex>
#include <thread>
#include <vector>

namespace vk::test {

class RecordingInterpreter final : public CommandInterpreter {
public:
    struct Run {
        std::vector<uint16_t> words;
        std::thread::id thread;
    };

    int execute(const uint16_t* words, int count) override
    {
        std::lock_guard<std::mutex> l(mutex);
        runs.push_back({std::vector<uint16_t>(words, words + count), std::this_thread::get_id()});
        return 0;
    }

    std::vector<Run> snapshot()
    {
        std::lock_guard<std::mutex> l(mutex);
        return runs;
    }

    std::mutex mutex;
    std::vector<Run> runs;
};

// A message whose word 1 carries a sequence number.
inline KernelMessage numberedMessage(int n, int words = 2)
{
    KernelMessage m;
    m.words[0] = 0x0001;
    m.words[1] = static_cast<uint16_t>(n);
    m.setWordCount(words);
    m.kind = MessageKind::RawCommand;
    return m;
}

} // namespace vk::test
