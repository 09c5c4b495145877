// What a burst of parameter changes costs the render slice that takes it:
// the processor (in this process, as the plug-in runs it) at 48 kHz with
// host blocks of 32 frames (one render slice, budget 666.7 us), the default
// patch with N voices sounding (Whole mode, polyphony 32), and in each round
// every parameter of a burst set to a new value. Four kinds of burst:
//
//   audio   all 211 host parameters set on the audio thread just before the
//           slice (a host that applies its automation there): the sets and
//           the slice are timed together
//   host    the same sets from another thread between two slices (a host's
//           parameter thread): the slice that takes them is timed
//   morph   the Sound Map's 121 map parameters (0-48, 92-140, 211-233) set on
//           the message thread between two slices, as a morph writes them:
//           a drag from one made-up patch to another over the rounds (each
//           value moves a little; a stepped one changes now and then)
//   jumps   the same 121, each round to new values (every one changes)
//
// For each kind: the median, 90th percentile and worst CPU time (the render
// thread's clock) of the burst slices, the median of plain slices taken
// between the rounds, and the median of each round's burst slice less its
// plain slice (what the burst added, steadier on a busy machine). The kernel messages a burst leaves in the ring are
// counted (a burst of more than the ring holds would wait for the slices).
//
//   vk_burst_cost [--voices N] [--rounds R] [--seed S] [--kinds audio,host,morph,jumps] [--slices FILE]
//
// --slices writes a line per round after the run: the kind, the round, the
// burst slice's and the plain slice's CPU time (us), and the page faults the
// burst slice took (the render thread's). One seed draws the same
// values in every run, so two runs' rounds can be compared one by one.
//
// The audio thread asks for SCHED_FIFO, as a host's does; the line "audio
// thread:" says what it got (normal scheduling without the right to it).
//
// Under callgrind, `--toggle-collect='*burstSlice*'` counts the burst slices'
// instructions (with --rounds small; the plain slices are `*plainSlice*`).
#include "bench/ProcessorFlags.h"

#include "plugin/VektariAudioFilter.h"
#include "plugin/parameters/ParameterIds.h"
#include "plugin/parameters/ParameterIndex.h"

#include <juce_events/juce_events.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using vk::plugin::VektariAudioFilter;

constexpr double kRate = 48000.0;
constexpr int kBlock = 32;
constexpr double kBudgetMicros = 1e6 * kBlock / kRate;

// The page faults the calling thread has taken so far.
long threadFaults()
{
    rusage u{};
    ::getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt + u.ru_majflt;
}

double threadMicros()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) * 1e-3;
}

// A thread that runs one task at a time for the caller and waits for it: the
// processor's audio thread (the one that renders is the one it marks). Like a
// host's audio thread it asks for real-time scheduling (SCHED_FIFO): a thread
// of normal priority now and then follows the thread that woke it (here the
// one that made the sets) to its processor, and the slice after the move
// reads every voice from a cold cache, a cost no host's audio thread pays.
class AudioThread {
public:
    AudioThread()
        : thread_([this] { loop(); })
    {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return started_; });
    }
    ~AudioThread()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    AudioThread(const AudioThread&) = delete;
    AudioThread& operator=(const AudioThread&) = delete;

    // The scheduling the thread has: "SCHED_FIFO 70", or why not.
    const std::string& scheduling() const { return scheduling_; }

    void run(const std::function<void()>& task)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        task_ = &task;
        wake_.notify_all();
        done_.wait(lock, [this] { return task_ == nullptr; });
    }

private:
    void loop()
    {
        sched_param p{};
        p.sched_priority = kPriority;
        const int refused = ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &p);
        std::unique_lock<std::mutex> lock(mutex_);
        scheduling_ = refused == 0 ? "SCHED_FIFO " + std::to_string(kPriority)
                                   : std::string("normal (SCHED_FIFO refused: ") + std::strerror(refused)
                                         + "; run as root or with an rtprio limit)";
        started_ = true;
        done_.notify_all();
        for (;;) {
            wake_.wait(lock, [this] { return quit_ || task_ != nullptr; });
            if (quit_)
                return;
            (*task_)();
            task_ = nullptr;
            done_.notify_all();
        }
    }

    static constexpr int kPriority = 70;

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void()>* task_ = nullptr;
    bool quit_ = false;
    bool started_ = false;
    std::string scheduling_;
    std::thread thread_;
};

struct Figures {
    std::vector<double> slices;
    void add(double us) { slices.push_back(us); }
    double at(double q) const
    {
        if (slices.empty())
            return 0.0;
        std::vector<double> s = slices;
        std::sort(s.begin(), s.end());
        return s[static_cast<size_t>(q * static_cast<double>(s.size() - 1) + 0.5)];
    }
};

// The measured parts, by name for callgrind's --toggle-collect (slices
// between the measured ones go through render, unnamed).
[[gnu::noinline]] void plainSlice(VektariAudioFilter& f, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    f.processBlock(buffer, midi);
}
[[gnu::noinline]] void burstSlice(VektariAudioFilter& f, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                                  const std::function<void()>& before)
{
    if (before)
        before();
    f.processBlock(buffer, midi);
}

std::vector<int> mapParameters()
{
    std::vector<int> v;
    for (int i = 0; i <= 48; ++i)
        v.push_back(i);
    for (int i = 92; i <= 140; ++i)
        v.push_back(i);
    for (int i = 211; i <= 233; ++i)
        v.push_back(i);
    return v;
}

int usage()
{
    std::fprintf(stderr, "usage: vk_burst_cost [--voices N] [--rounds R] [--seed S] [--kinds audio,host,morph,jumps]\n"
                         "                     [--slices FILE]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    int voices = 32, rounds = 200;
    unsigned seed = 1;
    std::string kinds = "audio,host,morph,jumps";
    std::string slicesFile;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--voices")
            voices = std::atoi(argv[i + 1]);
        else if (a == "--rounds")
            rounds = std::atoi(argv[i + 1]);
        else if (a == "--seed")
            seed = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
        else if (a == "--slices")
            slicesFile = argv[i + 1];
        else if (a == "--kinds")
            kinds = argv[i + 1];
        else
            return usage();
    }
    if (argc % 2 == 0 || voices < 0 || voices > 32 || rounds < 1 || rounds > 100000)
        return usage();

    // A data folder of our own unless one is given (no factory library: the
    // built-in default patch).
    std::string made;
    if (std::getenv("VEKTARI_DATA_DIR") == nullptr) {
        char pattern[] = "/tmp/vk_burst_cost.XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            return 1;
        made = pattern;
        ::setenv("VEKTARI_DATA_DIR", made.c_str(), 1);
    }

    vk::bench::printProcessor(stdout, "AVX2 vectors of 4 where the processor has AVX2, else SSE2 pairs");
    {
        juce::ScopedJuceInitialiser_GUI framework;
        auto filter = std::make_unique<VektariAudioFilter>();
        VektariAudioFilter& f = *filter;
        if (!f.initialise())
            return 1;
        f.setRateAndBufferSizeDetails(kRate, kBlock);
        f.prepareToPlay(kRate, kBlock);
        AudioThread audio;
        juce::AudioBuffer<float> buffer(2, kBlock);
        juce::MidiBuffer none;
        auto render = [&](int slices) {
            audio.run([&] {
                for (int s = 0; s < slices; ++s) {
                    buffer.clear();
                    f.processBlock(buffer, none);
                }
            });
        };
        render(1); // starts the kernel with the start-up patch
        f.setParameter(vk::plugin::kParamPolyphony, 1.0f); // 32 voices
        render(4);
        juce::MidiBuffer notes;
        for (int n = 0; n < voices; ++n)
            notes.addEvent(juce::MidiMessage::noteOn(1, 36 + 2 * n, static_cast<juce::uint8>(100)), 0);
        audio.run([&] { f.processBlock(buffer, notes); });
        render(static_cast<int>(0.5 * kRate / kBlock));

        std::vector<std::string> roundLines;
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        const std::vector<int> morph = mapParameters();
        std::printf("audio thread: %s\n", audio.scheduling().c_str());
        std::printf(
            "bursts at %.0f Hz, block %d (budget %.1f us), %d voices held, %d rounds; CPU time per slice in us\n",
            kRate, kBlock, kBudgetMicros, voices, rounds);
        std::printf("%-7s %-11s %9s %9s %9s %9s %9s   %s\n", "burst", "parameters", "median", "p90", "worst", "plain",
                    "extra", "messages left in the ring (most)");
        for (const std::string kind : {"audio", "host", "morph", "jumps"}) {
            if (kinds.find(kind) == std::string::npos)
                continue;
            std::vector<int> indices;
            if (kind == "morph" || kind == "jumps")
                indices = morph;
            else
                for (int i = 0; i <= vk::plugin::kLastHostParameter; ++i)
                    indices.push_back(i);
            Figures burst, plain, extra;
            std::vector<long> burstFaults;
            // Room for every round now: the audio thread's first allocation
            // would map its own heap, and the page faults would count as the
            // burst slice's.
            for (Figures* figures : {&burst, &plain, &extra})
                figures->slices.reserve(static_cast<size_t>(rounds));
            burstFaults.reserve(static_cast<size_t>(rounds));
            int mostWaiting = 0;
            std::vector<float> values(indices.size()), from(indices.size()), to(indices.size());
            for (size_t k = 0; k < indices.size(); ++k) {
                from[k] = value(random);
                to[k] = value(random);
            }
            for (int r = 0; r < rounds; ++r) {
                const float t = static_cast<float>(r) / static_cast<float>(rounds);
                for (size_t k = 0; k < indices.size(); ++k)
                    values[k] = kind == "morph" ? from[k] + (to[k] - from[k]) * t : value(random);
                audio.run([&] {
                    buffer.clear();
                    const double t0 = threadMicros();
                    plainSlice(f, buffer, none);
                    plain.add(threadMicros() - t0);
                });
                // Made here, not in the timed slice: a std::function of this
                // lambda takes memory from the heap, and the audio thread's
                // first allocation maps a heap of its own.
                const std::function<void()> sets = [&] {
                    for (size_t k = 0; k < indices.size(); ++k)
                        f.setParameter(indices[k], values[k]);
                };
                if (kind == "audio") {
                    audio.run([&] {
                        buffer.clear();
                        const long faults = threadFaults();
                        const double t0 = threadMicros();
                        burstSlice(f, buffer, none, sets);
                        burst.add(threadMicros() - t0);
                        burstFaults.push_back(threadFaults() - faults);
                    });
                } else {
                    if (kind == "host")
                        std::thread(sets).join();
                    else
                        sets(); // this thread is the message thread
                    mostWaiting = std::max(mostWaiting, f.getKernel()->commandRing().size());
                    audio.run([&] {
                        buffer.clear();
                        const long faults = threadFaults();
                        const double t0 = threadMicros();
                        burstSlice(f, buffer, none, {});
                        burst.add(threadMicros() - t0);
                        burstFaults.push_back(threadFaults() - faults);
                    });
                }
                extra.add(burst.slices.back() - plain.slices.back());
                render(3);
                // What the sets left for the message thread (the editor's
                // mailbox, deferred notices) is the message loop's, not the
                // render's.
                juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
            }
            std::printf("%-7s %-11zu %9.1f %9.1f %9.1f %9.1f %9.1f   %d\n", kind.c_str(), indices.size(), burst.at(0.5),
                        burst.at(0.9), burst.at(1.0), plain.at(0.5), extra.at(0.5), mostWaiting);
            for (size_t r = 0; r < burst.slices.size(); ++r)
                roundLines.push_back(kind + " " + std::to_string(r) + " " + std::to_string(burst.slices[r]) + " "
                                     + std::to_string(plain.slices[r]) + " " + std::to_string(burstFaults[r]));
        }
        filter.reset();
        if (!slicesFile.empty()) {
            std::FILE* out = std::fopen(slicesFile.c_str(), "w");
            if (out == nullptr)
                return 1;
            for (const std::string& line : roundLines)
                std::fprintf(out, "%s\n", line.c_str());
            std::fclose(out);
        }
    }
    if (!made.empty())
        std::filesystem::remove_all(made);
    return 0;
}
